// Every exchange with a printer or a CUPS server ends by its deadline, whatever the server
// does: answers one byte at a time, takes the connection and says nothing, resets it, or
// never answers the connection at all.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "pc/linux/printers/cups_printer.h"
#include "pc/linux/printers/tcp_printer.h"
#include "pc/loopback_listener.h"

namespace zok {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using test::LoopbackListener;
using test::SilentHost;

// The longest wait allowed with these limits is 100 + 200 + 100 + 1500 = 1900 ms, well under the 4
// s of a trickle, so code that waits for the server to finish talking fails the check.
constexpr Timing short_timing{.tcp_exchange = std::chrono::milliseconds(100),
                              .cups_request = std::chrono::milliseconds(100),
                              .cups_job = std::chrono::milliseconds(200)};
// A loaded machine's scheduling on top of a deadline; a trickling server talks for 4 s.
constexpr auto slack = std::chrono::milliseconds(1500);

// Four hosts misbehave on loopback, each in its own way, and each case runs one whole exchange
// against one of them, checking both the status and the time taken.
TEST(Deadline, NoServerHoldsAnExchangePastItsDeadline) {
  LoopbackListener trickling;
  trickling.set_mode(LoopbackListener::Mode::trickle);
  LoopbackListener stalling;
  stalling.set_mode(LoopbackListener::Mode::stall);
  LoopbackListener resetting;
  resetting.set_mode(LoopbackListener::Mode::reset);
  SilentHost silent;
  const auto at = [](std::uint16_t port) { return HostPort{"127.0.0.1", port}; };
  // Opening a queue must succeed even when its server is useless; the trouble shows in status().
  // Without a printer the lambda returns 0, which no case expects, so the case fails instead of
  // dereferencing null.
  const auto queue_status = [&](std::uint16_t port) {
    std::string error;
    auto printer = open_printer(("cups:zok@127.0.0.1:" + std::to_string(port)).c_str(), short_timing, error);
    EXPECT_TRUE(printer) << error;
    return printer ? printer->status() : std::uint8_t{0};
  };
  const Bytes command{0x1B, 0x40};
  const auto tcp = short_timing.tcp_exchange;
  const auto cups = short_timing.cups_request;
  // A job may use up two requests and the wait for the job between them: 100 + 200 + 100 = 400 ms.
  const auto job = short_timing.cups_request + short_timing.cups_job + short_timing.cups_request;
  struct Case {
    const char* name;
    // Held as a function so that nothing runs while the table is built; the clock starts just
    // before the call.
    std::function<std::uint8_t()> exchange;
    std::uint8_t status;
    std::chrono::milliseconds deadline;
  };
  // For a socket printer the status depends on how the exchange ended: 0x11 when the server took
  // the connection but ran out the time, 0x08 when it reset it, 0x09 when it never answered. For
  // CUPS each of these ends gives 0x09.
  const Case cases[] = {
      {"socket printer that trickles", [&] { return tcp_deliver(at(trickling.port()), command, tcp); }, 0x11, tcp},
      {"socket printer that stalls", [&] { return tcp_deliver(at(stalling.port()), command, tcp); }, 0x11, tcp},
      {"socket printer that resets", [&] { return tcp_deliver(at(resetting.port()), command, tcp); }, 0x08, tcp},
      {"socket printer that never answers", [&] { return tcp_deliver(at(silent.port()), command, tcp); }, 0x09, tcp},
      {"CUPS server that trickles, status", [&] { return queue_status(trickling.port()); }, 0x09, cups},
      {"CUPS server that stalls, status", [&] { return queue_status(stalling.port()); }, 0x09, cups},
      {"CUPS server that resets, status", [&] { return queue_status(resetting.port()); }, 0x09, cups},
      {"CUPS server that never answers, status", [&] { return queue_status(silent.port()); }, 0x09, cups},
      {"CUPS server that trickles, job",
       [&] { return cups_print({"zok", at(trickling.port())}, command, short_timing).status; }, 0x09, job},
      {"CUPS server that stalls, job",
       [&] { return cups_print({"zok", at(stalling.port())}, command, short_timing).status; }, 0x09, job},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = Clock::now();
    EXPECT_EQ(int{c.exchange()}, c.status);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    // Just the upper bound is checked, because a reset may end the exchange long before its
    // deadline.
    EXPECT_LT(took, c.deadline + slack) << took.count() << " ms";
  }
}

}  // namespace
}  // namespace zok
