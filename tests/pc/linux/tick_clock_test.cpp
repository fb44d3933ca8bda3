#include "pc/linux/tick_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace zok {
namespace {

using std::chrono::nanoseconds;
using Clock = std::chrono::steady_clock;

// Where each tick begins, counted from the clock's start: the first nanosecond at which
// 65536/1193180 s times the tick have passed. Far ticks must neither wrap nor lose precision.
TEST(TickClock, EachTickBeginsAtItsShareOfTheTimersClock) {
  struct Case {
    const char* name;
    std::uint64_t tick;
    std::int64_t begins_ns;
  };
  constexpr Case cases[] = {
      {"the start", 0, 0},
      {"the first tick", 1, 54'925'494},
      {"the second", 2, 109'850'987},
      {"a second's worth", 18, 988'658'878},
      {"a day's worth", 1'573'040, 86'399'997'854'473},
      {"past 32 bits", 1ULL << 32, 235'903'197'095'707'270},
  };
  const TickClock clock;
  for (const Case& c : cases) {
    EXPECT_EQ((clock.moment(c.tick) - clock.moment(0)).count(), c.begins_ns) << c.name;
  }
}

// The count read at any moment is the tick that moment falls in, on the monotonic clock that
// the steady clock reads: read between two looks at the steady clock, it is the tick of one of
// them, however late the thread woke.
TEST(TickClock, CountsTheTicksOfTheMonotonicClockFromItsStart) {
  const Clock::time_point before_start = Clock::now();
  const TickClock clock;
  const Clock::time_point after_start = Clock::now();
  EXPECT_LE(clock.moment(0), after_start);
  EXPECT_GE(clock.moment(0), before_start);
  for (std::uint64_t target : {1, 3}) {
    for (const Clock::time_point wake : {clock.moment(target), clock.moment(target) + nanoseconds(40'000'000)}) {
      std::this_thread::sleep_until(wake);
      const Clock::time_point before = Clock::now();
      const std::uint64_t ticks = clock.ticks();
      const Clock::time_point after = Clock::now();
      EXPECT_GE(ticks, target);
      EXPECT_LE(clock.moment(ticks), after) << "tick " << ticks << " read before it began";
      EXPECT_GT(clock.moment(ticks + 1), before) << "tick " << ticks << " read after it ended";
    }
  }
}

}  // namespace
}  // namespace zok
