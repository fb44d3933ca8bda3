/*
 * Writes timestamped, escaped lines to one file descriptor, which open_trace sets along with the
 * start time; until an open succeeds, trace returns at once.
 */
#include "pc/linux/sys/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "pc/linux/sys/write_all.h"

namespace zok {

namespace {
int trace_fd = -1;
std::chrono::steady_clock::time_point trace_start;
}  // namespace

bool open_trace(const char* path, std::string& error) {
  trace_fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0600);
  if (trace_fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  trace_start = std::chrono::steady_clock::now();
  return true;
}

void trace(std::string_view what, std::string_view bytes) {
  if (trace_fd < 0) return;
  const std::chrono::duration<double> since = std::chrono::steady_clock::now() - trace_start;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.6f ", since.count());
  std::string line = seconds;
  line.append(what).append(":");
  if (!bytes.empty()) line += ' ';
  for (const char c : bytes) {
    // Where char is signed, 0xE9 passed as it is would widen to ffffffe9, which hex would cut to
    // \xff; through unsigned char it gives \xe9.
    const auto byte = static_cast<unsigned char>(c);
    // Doubled, so that a backslash in the data cannot be read as the start of a \xNN.
    if (c == '\\') {
      line += "\\\\";
    } else if (byte >= 0x20 && byte < 0x7F) {
      line += c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      line += hex;
    }
  }
  line += '\n';
  write_all(trace_fd, line);
}

}  // namespace zok
