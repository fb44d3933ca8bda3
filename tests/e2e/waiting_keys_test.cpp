// Keys that are already waiting when the panel would draw its screen: they are acted on first,
// every one of them in order, and the screen is drawn once for all of them. On a slow line, a
// frame waits until the line has carried the one before it, so that the screen never lags
// behind the keys by more than what is on the line, and goes out in pieces that a key can cut
// short.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "e2e/pty_panel.h"

namespace zok::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

constexpr milliseconds patience(20000);
constexpr milliseconds quiet(300);
const std::string down = "\x1b[B";

std::string shown(const PtyPanel& panel) {
  std::string out;
  for (int r = 0; r < panel.screen.rows(); ++r) out += panel.screen.text(r) + "\n";
  return out;
}

// The label that the menu's bar (white on red) stands on; empty when none.
std::string bar_label(const PtyPanel& panel) {
  for (int r = 0; r < panel.screen.rows(); ++r) {
    std::string label;
    for (int c = 0; c < panel.screen.cols(); ++c) {
      const TerminalScreen::Cell cell = panel.screen.at(r, c);
      // The menus' labels are ASCII.
      if (cell.fg == 15 && cell.bg == 1) label += cell.ch < 0x80 ? static_cast<char>(cell.ch) : '?';
    }
    const auto first = label.find_first_not_of(' ');
    if (first != std::string::npos) return label.substr(first, label.find_last_not_of(' ') - first + 1);
  }
  return "";
}

// The bytes the panel writes for the keys, typed in one write, once it has drawn everything.
std::size_t bytes_for(PtyPanel& panel, const std::string& keys) {
  const std::size_t before = panel.program.output().size();
  EXPECT_TRUE(panel.program.type(keys));
  panel.program.read_until_quiet(quiet, patience);
  return panel.program.output().size() - before;
}

TEST(WaitingKeys, FiveDownsInOneWriteAreDrawnInOneFrame) {
  PtyPanel panel;
  ASSERT_TRUE(panel.wait_for("Master Control Center"));
  panel.program.read_until_quiet(quiet, patience);
  ASSERT_EQ(bar_label(panel), "re-Initialize") << shown(panel);
  const std::size_t one = bytes_for(panel, down);
  ASSERT_EQ(bar_label(panel), "Line spacing") << shown(panel);
  const std::size_t five = bytes_for(panel, down + down + down + down + down);
  // printing Color and both RESERVED are passed over.
  EXPECT_EQ(bar_label(panel), "oSshell") << shown(panel);
  // The bar leaves one item and lights another, as for one Down: the same bytes, give or take
  // a cursor motion.
  EXPECT_LE(five, one + one / 4) << "one Down took " << one;
}

// Keys pasted in one write, commands and moves between them, each still acts in its turn:
// in the Enhancement Menu (its bar on Emphasized On) Down Down Enter is Double Strike On,
// Up Up Enter is Emphasized On, U is Underlining On.
TEST(WaitingKeys, KeysTypedAtOnceEachActInOrder) {
  PtyPanel panel;
  ASSERT_TRUE(panel.wait_for("Master Control Center"));
  panel.program.read_until_quiet(quiet, patience);
  const std::string up = "\x1b[A";
  ASSERT_TRUE(panel.program.type("e" + down + down + "\r" + up + up + "\ru"));
  const Bytes printed = {27, 'G', 27, 'E', 27, '-', 1};
  EXPECT_TRUE(panel.wait_printed(printed));
  panel.program.read_until_quiet(milliseconds(500), patience);
  EXPECT_EQ(panel.printed(), printed);
  EXPECT_TRUE(panel.screen.contains("Printer Enhancement Menu")) << shown(panel);
  EXPECT_EQ(bar_label(panel), "Underlining     On") << shown(panel);
}

// The panel on a 9600 baud line at its main menu, with the bytes of one Down (the bar from
// re-Initialize to Line spacing).
class SlowLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(panel.wait_for("Master Control Center"));
    panel.program.read_until_quiet(quiet, patience);
    one = bytes_for(panel, down);
    ASSERT_EQ(bar_label(panel), "Line spacing") << shown(panel);
  }
  PtyPanel panel{"", {}, {}, 9600};
  std::size_t one = 0;
};

// Down held on a 9600 baud line (960 bytes a second, where a Down's frame takes about 60 ms):
// 30 keys a second. The frames that the line could not have carried before the next key
// changed the screen again are never written, and the screen is current soon after the last
// key, however many came before it.
TEST_F(SlowLine, HeldDownLeavesTheScreenCurrentSoonAfterTheLastKey) {
  const std::size_t before = panel.program.output().size();
  constexpr int held = 30;
  auto moment = Clock::now();
  for (int i = 0; i < held; ++i) {
    panel.program.read_until_moment(moment);
    ASSERT_TRUE(panel.program.type(down));
    moment += milliseconds(1000) / held;
  }
  const auto last_key = Clock::now();
  panel.program.read_until_quiet(quiet, patience);
  const auto current = panel.program.chunks().back().at;
  // 31 Downs from the top, among the seven items that the bar stands on: three on.
  EXPECT_EQ(bar_label(panel), "Enhancement") << shown(panel);
  // All 30 frames would take the line 1.9 s, and the last would come 0.9 s after the last key.
  EXPECT_LT(current - last_key, milliseconds(400));
  EXPECT_LE(panel.program.output().size() - before, 20 * one) << "one Down took " << one;
}

// On a 9600 baud line a frame goes out a piece at a time: a Down typed while the line still
// carries the first pieces of the last one's frame changes what the rest of it draws, and the
// two cost about what one Down does, not two frames one after the other.
TEST_F(SlowLine, AKeyWhileAFrameIsOnTheLineChangesTheRestOfIt) {
  const std::size_t before = panel.program.output().size();
  ASSERT_TRUE(panel.program.type(down));
  ASSERT_TRUE(panel.program.read_until([&] { return panel.program.output().size() >= before + 3; }, patience));
  ASSERT_TRUE(panel.program.type(down));
  panel.program.read_until_quiet(quiet, patience);
  EXPECT_EQ(bar_label(panel), "Enhancement") << shown(panel);
  EXPECT_LE(panel.program.output().size() - before, one + one / 2) << "one Down took " << one;
}

}  // namespace
}  // namespace zok::test
