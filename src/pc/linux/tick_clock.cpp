#include "pc/linux/tick_clock.h"

#include <ctime>

namespace zok {

namespace {
__extension__ typedef __int128 wide;  // products of nanoseconds and the timer clock overflow 64 bits

std::int64_t now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}
// The timer's input clock divided by 65536 gives the BIOS tick rate.
constexpr std::int64_t tick_numerator_ns = 65536LL * 1'000'000'000;
constexpr std::int64_t pit_hz = 1193180;
}  // namespace

TickClock::TickClock() : start_ns_(now_ns()) {}

std::uint64_t TickClock::ticks() const {
  auto elapsed = static_cast<wide>(now_ns() - start_ns_);
  return static_cast<std::uint64_t>(elapsed * pit_hz / tick_numerator_ns);
}

// The steady clock is CLOCK_MONOTONIC, as counted here.
std::chrono::steady_clock::time_point TickClock::moment(std::uint64_t target) const {
  // The first nanosecond of the target tick, rounded up so that ticks() reads the target.
  auto offset = (static_cast<wide>(target) * tick_numerator_ns + pit_hz - 1) / pit_hz;
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(start_ns_ + static_cast<std::int64_t>(offset)));
}

}  // namespace zok
