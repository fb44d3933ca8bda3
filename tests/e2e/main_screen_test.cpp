// The program itself in a real terminal (tmux): the main screen as the user sees it, the bar
// moving with the keys, and the terminal given back as it was after Esc.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/main_screen_rows.h"
#include "e2e/tmux_session.h"

namespace zok::test {
namespace {

std::string joined(const std::vector<std::string>& rows) {
  std::string out;
  for (std::size_t i = 0; i < rows.size(); ++i) out += (i ? "\n" : "") + rows[i];
  return out;
}

// The terminal's ANSI colour numbers of the PC colours the main screen uses.
constexpr int black = 0, red = 1, blue = 4, light_grey = 7, dark_grey = 8, light_magenta = 13, yellow = 11, white = 15;

// Where the bar stands: the menu row whose label is white on red.
int bar_row(TmuxSession& s) {
  const StyledScreen cells = s.cells();
  int row = -1;
  for (int r = 10; r <= 19; ++r) {
    const StyledCell& c = cells[r][33];
    if (c.fg == white && c.bg == red) {
      EXPECT_EQ(row, -1) << "two bars";
      row = r;
    }
  }
  return row;
}

const std::string start_command = std::string("printf 'before the panel\\n'; exec '") + ZOK_BINARY + "'";

TEST(MainScreenInTmux, ShowsTheMainScreenMovesTheBarAndGivesTheTerminalBack) {
  TmuxSession s({}, 80, 25, start_command);
  ASSERT_TRUE(s.wait_until([&] { return s.screen() == joined(main_screen); })) << s.screen();
  EXPECT_FALSE(s.cursor_visible());

  const StyledScreen cells = s.cells();
  // Paper with its tractor-feed lines in columns 5-75, the former screen beside it.
  for (int r : {0, 12, 24}) {
    for (int c = 5; c <= 75; ++c) {
      if (r == 12 && c >= 30) break;
      EXPECT_EQ(cells[r][c].bg, light_grey) << r << "," << c;
      if (cells[r][c].ch != U' ') {
        EXPECT_EQ(cells[r][c].fg, black) << r << "," << c;
      }
    }
    EXPECT_EQ(cells[r][4].bg, black);
  }
  // The title window: yellow border on blue, the title white, the second line blinking.
  EXPECT_EQ(cells[1][20].fg, yellow);
  EXPECT_EQ(cells[1][20].bg, blue);
  for (int c = 35; c <= 45; ++c) EXPECT_EQ(cells[2][c].fg, white);
  for (int c = 30; c <= 50; ++c) {
    EXPECT_TRUE(cells[3][c].blink) << c;
    EXPECT_EQ(cells[3][c].fg, yellow);
  }
  EXPECT_FALSE(cells[2][35].blink);
  // Shadows in dark grey on black: the title window's and the menu's.
  for (const auto& [r, c] :
       std::vector<std::pair<int, int>>{{2, 61}, {5, 22}, {5, 62}, {9, 51}, {21, 52}, {22, 32}, {22, 52}}) {
    EXPECT_EQ(cells[r][c].bg, black) << r << "," << c;
    if (cells[r][c].ch != U' ') {
      EXPECT_EQ(cells[r][c].fg, dark_grey) << r << "," << c;
    }
  }
  // The menu: items light magenta on blue with their hot key in white, the bar on the first.
  EXPECT_EQ(cells[11][33].fg, white);  // L
  EXPECT_EQ(cells[11][34].fg, light_magenta);
  EXPECT_EQ(cells[11][34].bg, blue);
  EXPECT_EQ(bar_row(s), 10);
  for (int c = 33; c <= 46; ++c) EXPECT_EQ(cells[10][c].bg, red) << c;
  EXPECT_EQ(cells[10][47].bg, blue);

  struct Move {
    const char* key;
    int row;
  };
  for (const Move& m : {Move{"Down", 11}, Move{"Up", 10}, Move{"End", 19}, Move{"Home", 10}, Move{"Down", 11}}) {
    s.keys(m.key);
    EXPECT_TRUE(s.wait_until([&] { return bar_row(s) == m.row; })) << "after " << m.key << ": " << bar_row(s);
  }

  s.keys("Escape");
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_EQ(s.screen(), "before the panel" + std::string(24, '\n'));
  EXPECT_EQ(s.cursor_row(), 1);
  EXPECT_EQ(s.cursor_col(), 0);
  EXPECT_TRUE(s.cursor_visible());
}

TEST(MainScreenInTmux, NoColourShowsPaperInReverseVideo) {
  TmuxSession s({"NO_COLOR=1"}, 80, 25, start_command);
  ASSERT_TRUE(s.wait_until([&] { return s.screen() == joined(main_screen); })) << s.screen();
  const StyledScreen cells = s.cells();
  for (const auto& row : cells) {
    for (const StyledCell& c : row) {
      ASSERT_EQ(c.fg, -1);
      ASSERT_EQ(c.bg, -1);
    }
  }
  EXPECT_TRUE(cells[0][6].reverse);
  EXPECT_FALSE(cells[0][4].reverse);
  EXPECT_TRUE(cells[2][35].bold);   // "ZOK-Printer" in white: intensity
  EXPECT_TRUE(cells[3][30].blink);  // "Master Control Center"
  s.keys("Escape");
  EXPECT_EQ(s.wait_exit(), 0);
}

// Reached over ssh from a tmux whose panes say xterm-256color, nothing tells the panel that
// tmux repeats no line glyph: it asks the terminal, sees, and draws the screen again without.
TEST(MainScreenInTmux, WithoutTmuxInTheEnvironmentTheLinesStillShowWhole) {
  TmuxSession s({}, 80, 25, std::string("unset TMUX; exec '") + ZOK_BINARY + "'");
  ASSERT_TRUE(s.wait_until([&] { return s.screen() == joined(main_screen); })) << s.screen();
  s.keys("Down");
  ASSERT_TRUE(s.wait_until([&] { return bar_row(s) == 11; })) << s.screen();
  EXPECT_EQ(s.screen(), joined(main_screen));
  s.keys("Escape");
  EXPECT_EQ(s.wait_exit(), 0);
}

// (The colours of row 25, which is all blanks, tmux does not report: the renderer's tests
// look at them.)
TEST(MainScreenInTmux, SixtyRowsShowTheMainScreenAtTheTop) {
  TmuxSession s({}, 80, 60, start_command);
  ASSERT_TRUE(s.wait_until([&] { return s.screen() == joined(main_screen) + std::string(35, '\n'); })) << s.screen();
  s.keys("Escape");
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_EQ(s.screen(), "before the panel" + std::string(59, '\n'));
}

}  // namespace
}  // namespace zok::test
