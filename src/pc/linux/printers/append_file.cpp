#include "pc/linux/printers/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace zok {

namespace {
constexpr int append_flags = O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr int max_links = 40;  // as many as the kernel follows in one path (MAXSYMLINKS)

AppendFile failed(int error) { return {UniqueFd(), std::strerror(error)}; }

// fs/namei.c, may_follow_link: a link in a sticky folder that others may write to is followed
// when its owner is the one following it or the folder's owner.
bool may_follow(const struct stat& link, const struct stat& folder) {
  const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
  return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

std::string what_is(const struct stat& st) {
  if (S_ISBLK(st.st_mode)) return "a block device";
  if (S_ISDIR(st.st_mode)) return "a directory";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  return "neither a file nor a pipe";
}
}  // namespace

AppendFile open_for_append(const std::string& path) {
  // The final name is opened without following a link, from its folder; a link is checked and
  // its target taken from that folder in turn, as the kernel would resolve it.
  UniqueFd base;
  std::string name = path;
  for (int links = 0; links <= max_links; ++links) {
    const auto slash = name.rfind('/');
    const std::string folder_path = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    if (leaf.empty()) leaf = ".";
    const int from = base ? base.get() : AT_FDCWD;
    UniqueFd folder(::openat(from, folder_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return failed(errno);
    UniqueFd fd(::openat(folder.get(), leaf.c_str(), append_flags | O_NOFOLLOW, 0666));
    if (fd) {
      struct stat st {};
      if (::fstat(fd.get(), &st) != 0) return failed(errno);
      if (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) return {std::move(fd), ""};
      return {UniqueFd(), "it is " + what_is(st) + ", not a file"};
    }
    // A final link answers ELOOP, or EACCES when the open may create the file (Linux 6).
    const int error = errno;
    struct stat link {};
    struct stat folder_st {};
    if (::fstatat(folder.get(), leaf.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(link.st_mode) ||
        ::fstat(folder.get(), &folder_st) != 0) {
      return failed(error);
    }
    if (!may_follow(link, folder_st)) {
      return {UniqueFd(), "it is a link that another user made in a folder open to all"};
    }
    char target[PATH_MAX];
    const ssize_t length = ::readlinkat(folder.get(), leaf.c_str(), target, sizeof target);
    if (length < 0) return failed(errno);
    if (static_cast<std::size_t>(length) == sizeof target) return failed(ENAMETOOLONG);
    name.assign(target, static_cast<std::size_t>(length));
    base = std::move(folder);  // a relative target is taken from the link's folder
  }
  return failed(ELOOP);
}

}  // namespace zok
