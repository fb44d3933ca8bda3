#include "pc/linux/printers/append_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zok {

namespace {
constexpr int append_flags = O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr int folder_flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
constexpr int max_links = 40;  // as many as the kernel follows in one path (MAXSYMLINKS)

AppendFile failed(int error) { return {UniqueFd(), std::strerror(error)}; }

// fs/namei.c, may_follow_link: a link in a sticky folder that others may write to is followed
// when its owner is the one following it or the folder's owner.
bool may_follow(const struct stat& link, const struct stat& folder) {
  const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
  return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// The kernel's own links in /proc (/proc/self, a descriptor's /proc/self/fd/1) lead to what
// they stand for, which may have no name at all ("pipe:[4026]"): there the kernel follows them.
// Nobody but the kernel makes a link in /proc.
bool in_proc(int folder) {
  struct statfs fs {};
  return ::fstatfs(folder, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

std::string what_is(const struct stat& st) {
  if (S_ISBLK(st.st_mode)) return "a block device";
  if (S_ISDIR(st.st_mode)) return "a directory";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  return "neither a file nor a pipe";
}

// Puts the names of `path` on `names`, a stack whose top is the next name to walk; a path
// that ends in a slash names a folder, as "PATH/." does.
void push_names(std::string_view path, std::vector<std::string>& names) {
  if (path.ends_with('/')) names.emplace_back(".");
  while (!path.empty()) {
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!name.empty()) names.emplace_back(name);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
  }
}

UniqueFd open_root(std::string_view path) { return UniqueFd(::open(path.starts_with('/') ? "/" : ".", folder_flags)); }

AppendFile opened(UniqueFd fd) {
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return failed(errno);
  if (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) return {std::move(fd), ""};
  return {UniqueFd(), "it is " + what_is(st) + ", not a file"};
}

// A walk along a path: the folder reached, the names still to walk (the next on top) and how
// many links were followed on the way.
struct Walk {
  UniqueFd folder;
  std::vector<std::string> names;
  int links = 0;
};

// The kernel's link in /proc, opened through; the file itself when it is the last name.
std::optional<AppendFile> open_through(Walk& walk, const std::string& name, bool last) {
  UniqueFd target(::openat(walk.folder.get(), name.c_str(), last ? append_flags : folder_flags, 0666));
  if (!target) return failed(errno);
  if (last) return opened(std::move(target));
  walk.folder = std::move(target);
  return std::nullopt;
}

// The link's target, to walk in its place: from the root when it is absolute, else from the
// link's folder.
std::optional<AppendFile> walk_target(Walk& walk, const std::string& name) {
  char target[PATH_MAX];
  const ssize_t length = ::readlinkat(walk.folder.get(), name.c_str(), target, sizeof target);
  if (length < 0) return failed(errno);
  if (static_cast<std::size_t>(length) == sizeof target) return failed(ENAMETOOLONG);
  const std::string_view target_path(target, static_cast<std::size_t>(length));
  push_names(target_path, walk.names);
  if (target_path.starts_with('/')) {
    walk.folder = open_root(target_path);  // a relative target goes on from the link's folder
    if (!walk.folder) return failed(errno);
  }
  return std::nullopt;
}

// A name that did not open as a file or folder: followed when it is a link that may be
// followed, else the walk fails with `not_link`.
std::optional<AppendFile> follow_link(Walk& walk, const std::string& name, bool last, int not_link) {
  struct stat link {};
  struct stat folder_st {};
  if (::fstatat(walk.folder.get(), name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(link.st_mode) ||
      ::fstat(walk.folder.get(), &folder_st) != 0) {
    return failed(not_link);
  }
  if (++walk.links > max_links) return failed(ELOOP);
  if (!may_follow(link, folder_st)) {
    return AppendFile{UniqueFd(),
                      last ? "it is a link that another user made in a folder open to all"
                           : "a folder on its path is a link that another user made in a folder open to all"};
  }
  if (in_proc(walk.folder.get())) return open_through(walk, name, last);
  return walk_target(walk, name);
}

// The next name of the walk, opened from its folder without following a link: the file when
// it is the last, else the next folder, or a link followed. Nothing while the walk goes on.
std::optional<AppendFile> walk_name(Walk& walk) {
  const std::string name = std::move(walk.names.back());
  walk.names.pop_back();
  const bool last = walk.names.empty();
  UniqueFd next(::openat(walk.folder.get(), name.c_str(),
                         last ? append_flags | O_NOFOLLOW : O_PATH | O_NOFOLLOW | O_CLOEXEC, 0666));
  const int error = errno;
  struct stat st {};
  if (next && ::fstat(next.get(), &st) != 0) return failed(errno);
  if (next && last) return opened(std::move(next));
  if (next && S_ISDIR(st.st_mode)) {
    walk.folder = std::move(next);
    return std::nullopt;
  }
  // A link, or a name that cannot be opened: a final link answers ELOOP, or EACCES when the
  // open may create the file (Linux 6).
  if (next && !S_ISLNK(st.st_mode)) return failed(ENOTDIR);
  return follow_link(walk, name, last, next ? ENOTDIR : error);
}
}  // namespace

AppendFile open_for_append(const std::string& path) {
  // A name at a time, each opened from its folder without following a link; a link is checked
  // and its target walked in its place, from the link's folder, as the kernel would resolve it.
  Walk walk;
  push_names(path, walk.names);
  if (walk.names.empty()) return failed(ENOENT);
  walk.folder = open_root(path);
  if (!walk.folder) return failed(errno);
  while (!walk.names.empty()) {
    if (std::optional<AppendFile> answer = walk_name(walk)) return std::move(*answer);
  }
  return failed(ELOOP);  // not reached: the last name returns
}

}  // namespace zok
