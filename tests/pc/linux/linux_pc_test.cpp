#include "pc/linux/linux_pc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/linux/printers/printer_transport.h"
#include "support/temp_dir.h"

namespace zok {
namespace {

using Clock = std::chrono::steady_clock;

// What the PC told its speaker, and when.
struct Told {
  std::optional<Clock::time_point> until;  // waiting_until's moment; none for waiting()
  Clock::time_point at;
};

class ListeningSpeaker final : public Speaker {
 public:
  explicit ListeningSpeaker(std::vector<Told>& told) : told_(told) {}
  void port_out(std::uint16_t, std::uint8_t) override {}
  std::uint8_t port_in(std::uint16_t) override { return 0; }
  void waiting_until(Clock::time_point moment) override { told_.push_back({moment, Clock::now()}); }
  void waiting() override { told_.push_back({std::nullopt, Clock::now()}); }

 private:
  std::vector<Told>& told_;
};

// The PC of the command line (no terminal) with a printer file.
class LinuxPcTest : public testing::Test {
 protected:
  std::unique_ptr<LinuxPc> make_pc() {
    std::string error;
    auto printer = open_printer(("file:" + dir_ / "printer").c_str(), Timing{}, error);
    EXPECT_TRUE(printer) << error;
    return std::make_unique<LinuxPc>(nullptr, std::move(printer), std::make_unique<ListeningSpeaker>(told_));
  }

  test::TempDir dir_;
  std::vector<Told> told_;
};

// The title shows the printer's name and state by the rule of every text from outside, each
// cut on its own, so that the way out stays at its end.
TEST(PanelTitle, ShowsThePrintersNameAndStateEscapedAndKeepsTheWayOut) {
  const std::string name = "file:missing\xc2\x9c/" + std::string(300, 'x') + "/fx.prn";
  std::string error;
  auto printer = open_printer(name.c_str(), Timing{}, error);
  ASSERT_TRUE(printer) << error;
  printer->status();
  const std::string shown = "ZOK-Printer: file:missing\\xc2\\x9c/" + std::string(186, 'x') + "... (322 bytes)";
  EXPECT_EQ(panel_title(*printer, false), shown);
  EXPECT_EQ(panel_title(*printer, true),
            shown + ": not ready: cannot be written: No such file or directory (Ctrl-C quits)");
}

// The speaker may render the sound up to the tick at once: the wait tells it the tick's first
// moment as it begins, and lasts until then.
TEST_F(LinuxPcTest, TickWaitTellsTheSpeakerItsMomentAndWaitsUntilThen) {
  auto pc = make_pc();
  const Clock::time_point before = Clock::now();
  const std::uint64_t target = pc->ticks() + 2;
  pc->tick_wait(target);
  const Clock::time_point returned = Clock::now();
  ASSERT_EQ(told_.size(), 1u);
  ASSERT_TRUE(told_[0].until);
  // The second tick from now begins more than one tick later, at most two.
  const auto tick = std::chrono::nanoseconds(54'925'494);
  EXPECT_GT(*told_[0].until - before, tick);
  EXPECT_LE(*told_[0].until - told_[0].at, 2 * tick);
  EXPECT_GE(returned, *told_[0].until);
  EXPECT_GE(pc->ticks(), target);
}

// Each other call that may hold the program tells the speaker, with no moment, before it may.
TEST_F(LinuxPcTest, CallsThatMayBlockTellTheSpeakerTheyWait) {
  struct Case {
    const char* name;
    std::function<void(LinuxPc&)> call;
  };
  const Case cases[] = {
      {"printer status", [](LinuxPc& pc) { pc.printer(PrinterFunction::status, 0); }},
      {"printer send", [](LinuxPc& pc) { pc.printer(PrinterFunction::send, 'A'); }},
      {"printer init", [](LinuxPc& pc) { pc.printer(PrinterFunction::init, 0); }},
      {"standard output", [](LinuxPc& pc) { pc.stdout_write(""); }},
      {"the shell", [](LinuxPc& pc) { pc.shell_run(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pc = make_pc();
    told_.clear();
    c.call(*pc);
    ASSERT_EQ(told_.size(), 1u);
    EXPECT_FALSE(told_[0].until);
  }
  // Calls that never wait tell nothing.
  auto pc = make_pc();
  told_.clear();
  pc->port_out(0x61, 3);
  pc->port_in(0x61);
  pc->ticks();
  pc->key_discard();
  EXPECT_TRUE(told_.empty());
}

}  // namespace
}  // namespace zok
