#include "pc/linux/real_ids.h"

#include <unistd.h>

namespace zok {

bool drop_to_real_ids() {
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  // The group first: a set-user-ID root program may change it only while it is still root.
  if (::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0) return false;
  uid_t ruid, euid, suid;
  gid_t rgid, egid, sgid;
  return ::getresuid(&ruid, &euid, &suid) == 0 && ::getresgid(&rgid, &egid, &sgid) == 0 && ruid == uid && euid == uid &&
         suid == uid && rgid == gid && egid == gid && sgid == gid;
}

}  // namespace zok
