#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace zok::test {

// A CUPS scheduler of the test's own: cupsd in a private directory, reached through a
// socket in it (CUPS_SERVER points there for this process and the CUPS tools it runs) and
// through a loopback TCP port, both opened by the test and handed to cupsd as a socket
// activated service, so that the kernel picks the port. Stopped at the end.
class PrivateCupsd {
 public:
  PrivateCupsd();
  ~PrivateCupsd();
  PrivateCupsd(const PrivateCupsd&) = delete;
  PrivateCupsd& operator=(const PrivateCupsd&) = delete;

  // Runs a CUPS command-line tool against this scheduler; true when it succeeds. Its output
  // goes to the log. The first command waits for the scheduler to have started.
  bool run(const std::string& command);
  std::uint16_t tcp_port() const { return tcp_port_; }
  const std::string& dir() const { return dir_; }
  // The scheduler's error log, for a failure's message.
  std::string log() const;

 private:
  std::string dir_;
  std::uint16_t tcp_port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace zok::test
