// The command menus and a prompt end to end: the real program in tmux with the printer as a
// file, one item of each submenu and a typed number, and the bytes in the file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux_session.h"
#include "support/sound_home.h"

namespace zok::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A private HOME that keeps the chirp off any sound card, and the printer file in it.
class CommandsEndToEnd : public testing::Test {
 protected:
  std::vector<std::string> env() const { return {home_.env(), "ZOKPRINT_PRINTER=file:" + printer_}; }

  std::vector<std::uint8_t> printed() const {
    std::ifstream in(printer_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Polls the printer file until it holds exactly these bytes, or the timeout passes.
  bool printed_becomes(const std::vector<std::uint8_t>& bytes, double timeout_s = 10) const {
    const auto deadline = Clock::now() + std::chrono::duration<double>(timeout_s);
    while (printed() != bytes) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  SoundHome home_;
  const std::string printer_ = home_ / "printer";
};

std::string hex(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  for (std::uint8_t b : bytes) out += " " + std::to_string(b);
  return out;
}

TEST_F(CommandsEndToEnd, OneItemOfEachMenuAndATypedNumberReachThePrinter) {
  struct Step {
    std::string menu;   // main-menu hot key
    std::string title;  // shown once the submenu is open
    std::string item;   // the item's hot key
    std::vector<std::uint8_t> bytes;
  };
  const Step steps[] = {
      {"L", "Line Spacing Menu", "1", {27, 48}},           {"y", "Printing Style Menu", "m", {27, 120, 1, 27, 107, 0}},
      {"E", "Printer Enhancement Menu", "U", {27, 45, 1}}, {"O", "Odds & Ends Menu", "B", {7}},
      {"B", "Special IBM Codes Menu", "V", {27, 95, 0}},
  };
  TmuxSession s(env());
  ASSERT_TRUE(s.wait_for("re-Initialize")) << s.screen();
  std::vector<std::uint8_t> expected;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.title);
    s.text(step.menu);
    ASSERT_TRUE(s.wait_for(step.title)) << s.screen();
    s.text(step.item);
    expected.insert(expected.end(), step.bytes.begin(), step.bytes.end());
    EXPECT_TRUE(printed_becomes(expected)) << "file:" << hex(printed());
    s.keys("Escape");
    // The main menu's items lie under the submenu's paper until it has closed.
    ASSERT_TRUE(s.wait_for("re-Initialize")) << s.screen();
  }

  // The n/216 prompt: typed with a slip and Backspace, the window at the bottom with the
  // cursor visible after the echo.
  s.text("L");
  ASSERT_TRUE(s.wait_for("Line Spacing Menu")) << s.screen();
  s.text("2");
  ASSERT_TRUE(s.wait_for("  Enter a number between 0 - 255 : ")) << s.screen();
  s.text("3009");
  s.keys("BSpace");
  ASSERT_TRUE(s.wait_for("0 - 255 : 300 ")) << s.screen();
  s.settle();
  EXPECT_EQ(s.cursor_row(), 23);
  EXPECT_EQ(s.cursor_col(), 54);
  EXPECT_TRUE(s.cursor_visible());
  s.keys("Enter");
  expected.insert(expected.end(), {0x1B, 0x33, 0x2C});
  EXPECT_TRUE(printed_becomes(expected)) << "file:" << hex(printed());
  s.settle();
  EXPECT_EQ(s.screen().find("Enter a number"), std::string::npos) << "the prompt has closed";
  EXPECT_FALSE(s.cursor_visible());
  s.keys("Escape");
  ASSERT_TRUE(s.wait_for("re-Initialize")) << s.screen();
  s.keys("Escape");
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_EQ(printed(), expected);
}

}  // namespace
}  // namespace zok::test
