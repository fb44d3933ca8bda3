#pragma once

#include <chrono>
#include <cstdint>

namespace zok {

// The BIOS tick (65536/1193180 s) on the monotonic clock, counted from the start.
class TickClock {
 public:
  TickClock();
  std::uint64_t ticks() const;
  // The first moment at which ticks() reads the target.
  std::chrono::steady_clock::time_point moment(std::uint64_t target) const;

 private:
  std::int64_t start_ns_;
};

}  // namespace zok
