/*
 * Feeds bytes to a non-blocking descriptor, alternating writes with waits until all are taken,
 * progress stalls or an error ends it. Refusals that may pass lead to a poll or a short pause,
 * depending on the backpressure kind; the deadline is shared by both.
 */
#include "pc/linux/printers/bounded_write.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace zok {

namespace {
using Clock = Waiter::Clock;

// Between two tries on lp, which cannot tell when the printer takes bytes again.
constexpr auto retry_pause = std::chrono::milliseconds(10);

bool try_again_later(int error, Backpressure backpressure) {
  if (error == EAGAIN || error == EWOULDBLOCK) return true;
  // Under poll these two errors end the write as failed.
  return backpressure == Backpressure::retry && (error == EIO || error == ENOSPC);
}

// Waits until the descriptor reports that it takes more, or the deadline passes.
BoundedWrite::End wait_writable(int fd, Clock::time_point deadline, Waiter& waiter, int& error) {
  const short revents = waiter.wait(fd, POLLOUT, deadline);
  if (revents == 0) return BoundedWrite::End::stalled;
  if (revents & POLLOUT) return BoundedWrite::End::done;
  error = (revents & POLLHUP) ? ENODEV : EIO;  // usblp: unplugged; a pipe: no reader
  return BoundedWrite::End::failed;
}
}  // namespace

BoundedWrite write_bounded(int fd, std::span<const std::uint8_t> bytes, std::chrono::milliseconds stall_limit,
                           Backpressure backpressure, Waiter& waiter) {
  BoundedWrite result;
  auto deadline = Clock::now() + stall_limit;
  while (result.taken < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + result.taken, bytes.size() - result.taken);
    if (n > 0) {
      result.taken += static_cast<std::size_t>(n);
      // Progress renews the full limit: with 30 s, bytes taken at 29 s allow until 59 s.
      deadline = Clock::now() + stall_limit;
      continue;
    }
    // A write of 0 sets no errno, so it counts as a busy descriptor and waits.
    const int error = n < 0 ? errno : EAGAIN;
    if (error == EINTR) continue;
    if (!try_again_later(error, backpressure)) {
      result.end = BoundedWrite::End::failed;
      result.error = error;
      return result;
    }
    if (backpressure == Backpressure::retry) {
      // Checked after a refused write, so even a zero limit gets one try.
      if (Clock::now() >= deadline) {
        result.end = BoundedWrite::End::stalled;
        return result;
      }
      waiter.wait(-1, 0, Clock::now() + retry_pause);
      continue;
    }
    result.end = wait_writable(fd, deadline, waiter, result.error);
    if (result.end != BoundedWrite::End::done) return result;
  }
  // Can still stall or fail with all bytes taken, so `taken` alone does not prove success.
  if (backpressure == Backpressure::poll) result.end = wait_writable(fd, deadline, waiter, result.error);
  return result;
}

}  // namespace zok
