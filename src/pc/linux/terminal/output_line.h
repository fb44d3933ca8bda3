#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace zok {

// The line that carries the program's output to the terminal, and how long it still takes
// to carry what was written to it: a frame written behind frames the terminal has not shown
// yet only makes the screen later. The line tells what its driver still holds where the driver
// counts it (a serial line; a pseudo-terminal always says none), and its speed where one is
// set: below 38400 bit/s, the speed a pseudo-terminal has unless it is told otherwise (ssh
// sets the one of the user's own terminal), a written byte is reckoned carried only once the
// speed has carried it.
class OutputLine {
 public:
  using Clock = std::chrono::steady_clock;

  // The terminal's line on `fd`, at the speed its modes say.
  explicit OutputLine(int fd);
  // The modes may have changed (a shell ran on the terminal).
  void read_speed();
  // Everything written to the line so far comes to `total` bytes, the rest of them just now.
  void sent(std::uint64_t total);
  // When the line will have carried what was written to it; none when it has already.
  std::optional<Clock::time_point> busy_until() const;
  // How many bytes of a frame to write at a time: on a line whose speed counts, what it
  // carries in a few milliseconds, so that a frame made stale by a key is cut short for the
  // newer one rather than carried to its end; elsewhere all of it at once.
  std::size_t slice() const;

 private:
  int fd_;
  double bytes_per_s_ = 0;  // 0 where the speed says nothing
  bool speed_counts_ = false;
  std::uint64_t total_ = 0;
  Clock::time_point carried_{};  // by the speed, when what was written is carried
};

}  // namespace zok
