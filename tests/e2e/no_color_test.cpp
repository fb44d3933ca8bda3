// NO_COLOR as no-color.org reads it: set and not empty means no colour; set empty, it is as if
// it were not set. And the colours by value where COLORTERM or the terminal type says the
// terminal shows them.
#include <gtest/gtest.h>

#include <string>

#include "e2e/pty_panel.h"

namespace zok::test {
namespace {

using std::chrono::milliseconds;

TerminalScreen::Cells main_screen(const std::vector<std::string>& env) {
  PtyPanel panel("", {}, env);
  EXPECT_TRUE(panel.wait_for("Master Control Center"));
  panel.program.read_until_quiet(milliseconds(300), milliseconds(5000));
  TerminalScreen::Cells cells = panel.screen.cells();
  panel.program.type("\x1b");
  EXPECT_TRUE(panel.program.wait_exit(milliseconds(5000)));
  return cells;
}

TEST(NoColor, CountsOnlyWhenSetAndNotEmpty) {
  const TerminalScreen::Cells colour = main_screen({});
  const TerminalScreen::Cells empty = main_screen({"NO_COLOR="});
  const TerminalScreen::Cells set = main_screen({"NO_COLOR=1"});
  EXPECT_TRUE(colour == empty);
  EXPECT_FALSE(colour == set);
  // The title window, yellow on blue in colour, has no colour of its own without.
  const TerminalScreen::Cell title = colour[1 * 80 + 30];
  EXPECT_NE(title.bg, -1);
  EXPECT_NE(set[1 * 80 + 30].bg, title.bg);
}

// The title window's yellow on blue as each terminal is told to take it: by value where
// COLORTERM says so (and NO_COLOR still rules), the nearest of 256 on xterm-256color, the
// terminal's own on a type of 16.
TEST(Colours, ThePcsOwnWhereTheTerminalShowsThemByValue) {
  struct Case {
    std::vector<std::string> env;
    int fg, bg;  // as given
  };
  constexpr int by_value = TerminalScreen::by_value;
  const Case cases[] = {
      {{"COLORTERM=truecolor"}, by_value + 0xFFFF55, by_value + 0x0000AA},
      {{"COLORTERM=24bit"}, by_value + 0xFFFF55, by_value + 0x0000AA},
      {{"TERM=xterm-direct"}, by_value + 0xFFFF55, by_value + 0x0000AA},
      {{"COLORTERM=truecolor", "NO_COLOR=1"}, -1, -1},
      {{"COLORTERM=yes"}, 227, 19},
      {{}, 227, 19},
      {{"TERM=xterm-16color", "COLORTERM=rxvt"}, 11, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.env));
    const TerminalScreen::Cells cells = main_screen(c.env);
    EXPECT_EQ(cells[2 * 80 + 28].bg_given, c.bg);  // a blank left of "ZOK-Printer"
    EXPECT_EQ(cells[1 * 80 + 30].fg_given, c.fg);  // the window's border
  }
}

}  // namespace
}  // namespace zok::test
