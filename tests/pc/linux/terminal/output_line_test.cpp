#include "pc/linux/terminal/output_line.h"

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <limits>

namespace zok {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A pseudo-terminal whose modes say a speed and a framing, as a serial line's would.
struct Line {
  Line(speed_t speed, tcflag_t framing) {
    EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios modes{};
    ::tcgetattr(slave, &modes);
    ::cfsetspeed(&modes, speed);
    modes.c_cflag = (modes.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB)) | framing;
    ::tcsetattr(slave, TCSANOW, &modes);
  }
  ~Line() {
    ::close(master);
    ::close(slave);
  }
  int master = -1;
  int slave = -1;
};

// 960 bytes written at once take the line as long as its bits take: a start bit, the data
// bits, the parity bit, the stop bits; a frame goes out in the pieces the line carries in
// 10 ms. At the speed a pseudo-terminal says unless told otherwise, the speed tells nothing,
// what the driver holds (nothing, on a pseudo-terminal) is all there is, and a frame goes out
// whole.
TEST(OutputLine, WrittenBytesKeepTheLineBusyForAsLongAsItsSpeedAndFramingTake) {
  constexpr std::size_t whole = std::numeric_limits<std::size_t>::max();
  struct Case {
    const char* name;
    speed_t speed;
    tcflag_t framing;
    int busy_ms;  // 0: not busy
    std::size_t slice;
  };
  const Case cases[] = {
      {"9600 8N1", B9600, CS8, 1000, 10},     {"9600 7E2", B9600, CS7 | PARENB | CSTOPB, 1100, 9},
      {"19200 8N1", B19200, CS8, 500, 20},    {"38400 8N1", B38400, CS8, 0, whole},
      {"115200 8N1", B115200, CS8, 0, whole},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Line line(c.speed, c.framing);
    OutputLine out(line.slave);
    EXPECT_EQ(out.slice(), c.slice);
    EXPECT_FALSE(out.busy_until());
    const Clock::time_point before = Clock::now();
    out.sent(960);
    const Clock::time_point after = Clock::now();
    const auto busy = out.busy_until();
    if (c.busy_ms == 0) {
      EXPECT_FALSE(busy);
      continue;
    }
    ASSERT_TRUE(busy);
    EXPECT_GE(*busy, before + milliseconds(c.busy_ms));
    EXPECT_LE(*busy, after + milliseconds(c.busy_ms));
    // Written again while busy: the bytes wait behind the first.
    out.sent(960 + 96);
    EXPECT_GE(*out.busy_until(), before + milliseconds(c.busy_ms * 11 / 10));
  }
}

}  // namespace
}  // namespace zok
