// NO_COLOR as no-color.org reads it: set and not empty means no colour; set empty, it is as if
// it were not set.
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

}  // namespace
}  // namespace zok::test
