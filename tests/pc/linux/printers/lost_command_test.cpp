// A command whose printer went away after the readiness check is lost, as the BIOS gives up on
// a printer that takes nothing: when the printer is back, the next command reaches it alone.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pc/linux/printers/printer_transport.h"
#include "support/loopback_listener.h"
#include "support/private_cupsd.h"
#include "support/temp_dir.h"

namespace zok {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using test::LoopbackListener;

// A printer of each transport, and how it goes away and comes back. A printer device cannot
// be made without its driver; the device transport lets go of a command's bytes as the others do.
struct Transport {
  std::string name;
  std::string setting;
  std::function<void()> go_away;
  std::function<void()> come_back;
  std::function<std::vector<Bytes>()> printed;  // the commands the printer got after it came back
  Timing timing;
};

std::vector<Bytes> without_probes(std::vector<Bytes> jobs) {
  std::erase(jobs, Bytes{});  // a socket printer's status check is a connection without data
  return jobs;
}

TEST(LostCommand, BytesThePrinterDidNotTakeNeverGoOutAheadOfTheNextCommand) {
  test::TempDir dir;
  const std::string spool = dir / "spool";
  const std::string file = spool + "/out.prn";
  ASSERT_TRUE(std::filesystem::create_directory(spool));

  auto socket_printer = std::make_unique<LoopbackListener>();
  const std::uint16_t socket_port = socket_printer->port();

  test::PrivateCupsd cupsd;  // points CUPS_SERVER at itself
  LoopbackListener queue_printer;
  ASSERT_TRUE(cupsd.run("lpadmin -p zoklost -E -v socket://127.0.0.1:" + std::to_string(queue_printer.port()) +
                        " -m raw -o printer-error-policy=abort-job"))
      << cupsd.log();

  const Transport transports[] = {
      {"a file whose folder is removed", "file:" + file, [&] { std::filesystem::remove_all(spool); },
       [&] { std::filesystem::create_directory(spool); },
       [&] {
         std::ifstream in(file, std::ios::binary);
         return std::vector<Bytes>{Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
       },
       Timing{}},
      {"a socket printer that closes its port", "tcp:127.0.0.1:" + std::to_string(socket_port),
       [&] { socket_printer->close(); },
       [&] { socket_printer = std::make_unique<LoopbackListener>(AF_INET, socket_port); },
       [&] { return without_probes(socket_printer->jobs(2)); }, Timing{}},
      // A stopped queue keeps its jobs and prints them once it is started again: the job that
      // was not printed by the deadline is cancelled.
      {"a CUPS queue that is stopped", "cups:zoklost", [&] { ASSERT_TRUE(cupsd.run("cupsdisable zoklost")); },
       [&] { ASSERT_TRUE(cupsd.run("cupsenable zoklost")); }, [&] { return queue_printer.jobs(1); },
       Timing{.cups_job = std::chrono::milliseconds(500)}},
  };
  for (const Transport& t : transports) {
    SCOPED_TRACE(t.name);
    std::string error;
    auto printer = open_printer(t.setting.c_str(), t.timing, error);
    ASSERT_TRUE(printer) << error;
    EXPECT_EQ(printer->status(), 0x90) << printer->state();
    t.go_away();
    for (std::uint8_t b : Bytes{0x1B, 0x33, 0x05}) printer->send(b);  // a line spacing typed into a prompt
    EXPECT_FALSE(printer->deliver());
    t.come_back();
    const auto ready_by = Clock::now() + std::chrono::seconds(20);
    while (printer->status() != 0x90 && Clock::now() < ready_by) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (std::uint8_t b : Bytes{0x1B, 0x30}) printer->send(b);
    EXPECT_TRUE(printer->deliver()) << printer->state();
    EXPECT_EQ(t.printed(), std::vector<Bytes>{Bytes({0x1B, 0x30})}) << cupsd.log();
  }
}

}  // namespace
}  // namespace zok
