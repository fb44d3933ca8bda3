#include "pc/linux/printers/lpoptions_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "pc/linux/sys/unique_fd.h"

namespace zok {

namespace {
// Far more than the Default line and the options of every queue a user has.
constexpr std::size_t most_bytes = std::size_t{64} * 1024;
}  // namespace

// With read(2), not a file stream: iostreams would bring the C++ library's locale machinery,
// most of a megabyte, into the program.
std::string read_lpoptions(const std::string& path, std::string& skipped) {
  skipped.clear();
  std::string text;
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return text;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return text;
  if (!S_ISREG(st.st_mode)) {
    skipped = "it is not a regular file";
    return text;
  }
  // One byte past the bound tells a file that has grown since.
  char buf[4096];
  while (text.size() <= most_bytes) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  if (text.size() > most_bytes) {
    skipped = "it is larger than 64 KiB";
    return {};
  }
  return text;
}

}  // namespace zok
