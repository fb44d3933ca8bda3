#pragma once

#include <chrono>

namespace zok {

// A wait of the program's for a descriptor or a moment. Every wait goes through one, so
// that whoever waits can do meanwhile what must go on: the terminal reads the keys typed
// while a printer is slow to take its bytes.
class Waiter {
 public:
  using Clock = std::chrono::steady_clock;
  virtual ~Waiter() = default;
  // Until `fd` is ready for `events` (poll's), or `deadline` has passed: fd's poll events,
  // or 0 once the deadline has passed. With fd -1, until the deadline alone.
  virtual short wait(int fd, short events, Clock::time_point deadline) = 0;
};

// The wait that does nothing else meanwhile.
Waiter& plain_waiter();

// The waits of another waiter, none past `end`: each ends there at the latest, as one whose
// deadline has passed.
class WaitsUntil final : public Waiter {
 public:
  WaitsUntil(Waiter& waiter, Clock::time_point end) : waiter_(waiter), end_(end) {}
  short wait(int fd, short events, Clock::time_point deadline) override {
    return waiter_.wait(fd, events, deadline < end_ ? deadline : end_);
  }

 private:
  Waiter& waiter_;
  Clock::time_point end_;
};

}  // namespace zok
