#pragma once

#include <cstdint>

namespace zok {

// The BIOS tick (65536/1193180 s) on the monotonic clock, counted from the start.
class TickClock {
 public:
  TickClock();
  std::uint64_t ticks() const;
  // Sleeps until the target tick's moment; returns at once if it has passed.
  void sleep_until(std::uint64_t target) const;

 private:
  std::int64_t start_ns_;
};

}  // namespace zok
