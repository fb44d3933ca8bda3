#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "pc/linux/sys/waiter.h"

namespace zok {

// How a non-blocking descriptor says that it takes nothing more for now.
enum class Backpressure {
  // EAGAIN, and poll() tells when it takes more. After the last byte poll() also waits
  // until the write is done: usblp reports POLLOUT only when its transfer has completed.
  poll,
  // No poll support (the lp driver): EAGAIN while the printer is busy, EIO while it is off
  // line or in error, ENOSPC while it is out of paper; each is tried again after a pause.
  retry,
};

struct BoundedWrite {
  enum class End { done, stalled, failed };
  End end = End::done;
  std::size_t taken = 0;  // bytes the descriptor accepted
  int error = 0;          // errno when failed
};

// Writes `bytes` to the non-blocking descriptor `fd`, giving up when it has taken nothing
// for `stall_limit`: the drivers' own writes never give up on a printer that is off. Its
// waits go through `waiter`.
BoundedWrite write_bounded(int fd, std::span<const std::uint8_t> bytes, std::chrono::milliseconds stall_limit,
                           Backpressure backpressure, Waiter& waiter = plain_waiter());

}  // namespace zok
