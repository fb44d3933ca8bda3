#pragma once

#include <string>

#include "pc/linux/sys/unique_fd.h"

namespace zok {

struct AppendFile {
  UniqueFd fd;
  std::string why;  // when there is no descriptor: why, in words
};

// Opens `path` for appending printer bytes, creating a missing file, as carefully as a path
// that others may have had a hand in deserves. A symbolic link in a sticky folder that
// everyone may write to (/tmp), for the file or for a folder on the path, is followed only
// when it is the user's or the folder owner's, the rule of the kernel's protected_symlinks,
// which many machines leave off; another user's link there is refused, also when it points
// nowhere (it would have a file made for them). The kernel's links in /proc (/dev/stdout's
// /proc/self/fd/1) lead to the descriptor's pipe or file itself.
// What was opened must be a regular file, a named pipe or a character device: a disk's block
// device is refused before a byte is written. O_NONBLOCK: a pipe without a reader fails at
// once (ENXIO) instead of holding the program, and a reader that stops reading runs into the
// stall limit of the writes.
AppendFile open_for_append(const std::string& path);

}  // namespace zok
