/*
 * Sleeps in ppoll until a descriptor has events or a steady-clock deadline passes, through one
 * shared waiter without state.
 */
#include "pc/linux/sys/waiter.h"

#include <poll.h>

#include <cerrno>

namespace zok {

namespace {
class PlainWaiter final : public Waiter {
 public:
  short wait(int fd, short events, Clock::time_point deadline) override {
    for (;;) {
      // Measured again each pass, so a signal (EINTR) does not lengthen the wait.
      const auto left = deadline - Clock::now();
      // A deadline already past gives 0 without polling, even if fd is ready.
      if (left <= Clock::duration::zero()) return 0;
      const auto s = std::chrono::duration_cast<std::chrono::seconds>(left);
      const timespec timeout{static_cast<time_t>(s.count()), static_cast<long>((left - s).count())};
      pollfd pfd{fd, events, 0};
      const int n = ::ppoll(&pfd, 1, &timeout, nullptr);
      if (n > 0) return pfd.revents;
      if (n < 0 && errno != EINTR) return POLLERR;
    }
  }
};
}  // namespace

Waiter& plain_waiter() {
  static PlainWaiter waiter;
  return waiter;
}

}  // namespace zok
