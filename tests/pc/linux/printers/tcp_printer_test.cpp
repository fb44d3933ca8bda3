// The raw socket printer against real peers on the loopback.
#include "pc/linux/printers/tcp_printer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/loopback_listener.h"

namespace zok {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using test::ClosedPort;
using test::LoopbackListener;
using test::SilentHost;

// The time-out cases wait this long for a printer, rather than the program's seconds.
constexpr Timing short_timing{.tcp_exchange = std::chrono::milliseconds(300)};

// A failed open is only recorded here and a null pointer comes back, so callers assert on the
// result before using it.
std::unique_ptr<PrinterTransport> open(const std::string& setting, const Timing& timing = {}) {
  std::string error;
  auto printer = open_printer(setting.c_str(), timing, error);
  EXPECT_TRUE(printer) << setting << ": " << error;
  return printer;
}

// The bytes go in one at a time; deliver marks the end of the command, which the listener then
// sees as one job.
void send_command(PrinterTransport& printer, const Bytes& bytes) {
  for (std::uint8_t b : bytes) printer.send(b);
  printer.deliver();
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// 0.3 seconds, the same limit as short_timing, for comparing with seconds_since.
constexpr double deadline_s = std::chrono::duration<double>(short_timing.tcp_exchange).count();
constexpr double slack_s = 2.0;  // a loaded machine's scheduling, on top of the deadline

// Each status check connects and closes without sending, so the listener records it as an empty
// job. Two checks and two commands therefore make four jobs, in the order they were made.
TEST(TcpPrinter, EachCommandGoesOutWholeOnItsOwnConnectionAndTheStatusCheckSendsNothing) {
  LoopbackListener printer_server;
  auto printer = open("tcp:127.0.0.1:" + std::to_string(printer_server.port()));
  ASSERT_TRUE(printer);
  EXPECT_EQ(printer->status(), 0x90);
  send_command(*printer, {0x1B, 0x40});
  EXPECT_EQ(printer->status(), 0x90);
  send_command(*printer, {27, 120, 1, 27, 107, 0});
  EXPECT_EQ(printer_server.jobs(4), (std::vector<Bytes>{{}, {0x1B, 0x40}, {}, {27, 120, 1, 27, 107, 0}}));
}

// A connection that opens reads 0x90, ready. A refused one reads 0x08, the error bit alone; a name
// that does not resolve or a host that never answers adds the time-out bit, 0x09.
TEST(TcpPrinter, StatusIsWhatConnectingShows) {
  LoopbackListener v4;
  LoopbackListener v6(AF_INET6);
  ClosedPort closed;
  SilentHost silent;
  struct Case {
    std::string setting;
    std::uint8_t status;
  };
  const Case cases[] = {
      {"tcp:127.0.0.1:" + std::to_string(v4.port()), 0x90},
      {"tcp:[::1]:" + std::to_string(v6.port()), 0x90},
      {"tcp:localhost:" + std::to_string(v4.port()), 0x90},  // a name, whichever address answers
      {"tcp:127.0.0.1:" + std::to_string(closed.port()), 0x08},
      {"tcp:no..such.host:9100", 0x09},  // a name the resolver refuses without asking the network
      {"tcp:127.0.0.1:" + std::to_string(silent.port()), 0x09},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    auto printer = open(c.setting, short_timing);
    ASSERT_TRUE(printer);
    const auto start = Clock::now();
    EXPECT_EQ(printer->status(), c.status);
    // Every case must end within 2.3 seconds, the silent host included, so a status check cannot
    // hang on the system's own much longer connect time-out.
    EXPECT_LT(seconds_since(start), deadline_s + slack_s);
  }
}

// tcp_deliver is called directly here, so its return value, the status after the delivery, can be
// checked: 0x90 once the job is taken, 0x08 when the connection is refused.
TEST(TcpPrinter, CommandReachesAnIpv6PrinterAndOneThatIsRefusedIsDropped) {
  LoopbackListener v6(AF_INET6);
  ClosedPort closed;
  EXPECT_EQ(tcp_deliver({"::1", v6.port()}, Bytes{27, 45, 1}, Timing{}.tcp_exchange), 0x90);
  EXPECT_EQ(v6.jobs(1), (std::vector<Bytes>{{27, 45, 1}}));
  EXPECT_EQ(tcp_deliver({"127.0.0.1", closed.port()}, Bytes{27, 45, 1}, Timing{}.tcp_exchange), 0x08);
}

// Here the connection opens but the peer stalls, so the status is 0x11: selected, with the
// time-out bit set and the not-busy bit 0x80 clear.
TEST(TcpPrinter, PrinterThatTakesNothingTimesOutByTheDeadlineAndTheNextCommandGoesThrough) {
  LoopbackListener printer_server;
  printer_server.set_mode(LoopbackListener::Mode::stall);
  const HostPort where{"127.0.0.1", printer_server.port()};
  // A command fits the socket buffers and waits for the close; a large job fills them and
  // waits in the send.
  for (std::size_t size : {std::size_t{2}, std::size_t{32} << 20}) {
    SCOPED_TRACE(size);
    const auto start = Clock::now();
    EXPECT_EQ(tcp_deliver(where, Bytes(size, 0x40), short_timing.tcp_exchange), 0x11);
    // The lower bound shows that the call really waited for the peer; the 0.1 s allowance keeps
    // small timing differences from failing it.
    EXPECT_GT(seconds_since(start), deadline_s - 0.1);
    EXPECT_LT(seconds_since(start), deadline_s + slack_s);
  }
  printer_server.set_mode(LoopbackListener::Mode::print);
  auto printer = open("tcp:127.0.0.1:" + std::to_string(printer_server.port()));
  ASSERT_TRUE(printer);
  EXPECT_EQ(printer->status(), 0x90);
  send_command(*printer, {0x1B, 0x40});
  // The stalled deliveries are not among the jobs: the first two are the empty one from the status
  // check and the command, whole, with nothing left over from before.
  EXPECT_EQ(printer_server.jobs(2), (std::vector<Bytes>{{}, {0x1B, 0x40}}));
}

}  // namespace
}  // namespace zok
