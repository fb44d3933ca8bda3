/*
 * Checks text windows, shadows, centred and running text, screen copies, monochrome attributes and
 * cursor hiding on a simulated PC. The tests build their own Screen objects, call the panel
 * functions, then read cells, cursor or snapshots back from the simulated video memory. Open
 * windows form a stack in the Panel: the calls that shade, write and close take no handle and work
 * on the window opened last, so the order of calls within a test matters. Coordinates count from
 * 0, and a window's bottom and right edges belong to it.
 */
#include <gtest/gtest.h>

#include "pc/sim/sim_pc.h"
#include "screen/cursor.h"
#include "screen/window.h"
#include "support/screen_fixture.h"

namespace zok {
namespace {

// The Panel is constructed from pc, so pc must stay declared before p: members are initialised in
// declaration order. The constructor runs screen_init, so a test can open windows straight away.
struct Screen {
  SimPc pc;
  Panel p{pc};
  Screen(int rows = 25, bool colour = true) : pc(rows, 80, colour) { screen_init(p); }
  Cell at(int row, int col) { return pc.video().at(row, col); }
};

TEST(Windows, ClosingInReverseOrderGivesBackEveryCellShadowsIncluded) {
  Screen s;
  test::fill_pattern(s.pc.video());
  // The first window's shadow covers columns 20 and 21, and the second window then covers this
  // cell as well. It comes back right only if the closes undo the layers from the top down.
  s.pc.video().put(6, 21, {'x', 0x8C});  // a blinking cell under a shadow
  const test::Snapshot before = test::snapshot(s.pc.video());
  ASSERT_NE(win_open(s.p, 2, 3, 6, 19, 0, 0x1E, 0x1F), 0);
  ASSERT_EQ(win_shadow(s.p, 8), 0);
  ASSERT_NE(win_open(s.p, 4, 10, 12, 40, 3, 0x4E, 0x41), 0);
  ASSERT_EQ(win_shadow(s.p, 8), 0);
  ASSERT_NE(win_open(s.p, 20, 70, 26, 85, 5, 0x70, 0x70), 0);  // partly off the screen
  ASSERT_EQ(win_shadow(s.p, 8), 0);
  EXPECT_EQ(win_close(s.p), 0);
  EXPECT_EQ(win_close(s.p), 0);
  EXPECT_EQ(win_close(s.p), 0);
  EXPECT_EQ(win_close(s.p), win::no_window);
  // Only the cells are compared here; the cursor is not part of this check.
  EXPECT_EQ(test::snapshot(s.pc.video()).cells, before.cells);
}

// The window spans rows 1-4 and columns 2-10. Its shadow is two columns wide on the right,
// starting one row down, and one row high below, starting two columns in. The cell at row 5,
// column 12 has attribute 0x9C, so shading with 8 must give 0x08 | 0x80 = 0x88 and keep the 'b'.
TEST(Windows, ShadowShadesTheRightColumnsAndTheRowBelowKeepingCharactersAndBlink) {
  Screen s;
  test::fill_pattern(s.pc.video());
  s.pc.video().put(5, 12, {'b', 0x9C});
  const test::Snapshot before = test::snapshot(s.pc.video());
  win_open(s.p, 1, 2, 4, 10, 0, 0x1E, 0x1E);
  win_shadow(s.p, 8);
  for (int row = 0; row < 8; ++row) {
    for (int col = 0; col < 16; ++col) {
      const bool right = (col == 11 || col == 12) && row >= 2 && row <= 4;
      const bool below = row == 5 && col >= 4 && col <= 12;
      if (!right && !below) continue;
      // A snapshot holds two bytes a cell, character first, row after row: row 5, column 12 starts
      // at (5 * 80 + 12) * 2 = 824, with its attribute at 825.
      const auto at = static_cast<std::size_t>(row * 80 + col) * 2;
      const auto old_attr = static_cast<std::uint8_t>(before.cells[at + 1]);
      EXPECT_EQ(s.at(row, col).ch, static_cast<std::uint8_t>(before.cells[at])) << row << "," << col;
      EXPECT_EQ(s.at(row, col).attr, 0x08 | (old_attr & 0x80)) << row << "," << col;
    }
  }
  // Column 11 of row 1 (beside the top border) and column 3 of row 5 stay unshaded.
  EXPECT_EQ(s.at(1, 11).attr, static_cast<std::uint8_t>(before.cells[(1 * 80 + 11) * 2 + 1]));
  EXPECT_EQ(s.at(5, 3).attr, static_cast<std::uint8_t>(before.cells[(5 * 80 + 3) * 2 + 1]));
  // A second shadow for the same window changes nothing.
  const test::Snapshot once = test::snapshot(s.pc.video());
  // A different attribute is passed on purpose: had the shadow been drawn again, the cells would
  // turn 0x70 and the snapshots would differ.
  EXPECT_EQ(win_shadow(s.p, 0x70), 0);
  EXPECT_EQ(test::snapshot(s.pc.video()), once);
}

TEST(Windows, BorderStylesDrawTheirGlyphs) {
  struct Case {
    int style;
    std::uint8_t tl, top, tr, left, right, bl, bottom, br;
  };
  // Left and right, and top and bottom, have fields of their own because style 4 uses different
  // glyphs for them; in the other rows each pair is equal.
  constexpr Case cases[] = {
      {0, 0xDA, 0xC4, 0xBF, 0xB3, 0xB3, 0xC0, 0xC4, 0xD9}, {1, 0xC9, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xCD, 0xBC},
      {2, 0xD6, 0xC4, 0xB7, 0xBA, 0xBA, 0xD3, 0xC4, 0xBD}, {3, 0xD5, 0xCD, 0xB8, 0xB3, 0xB3, 0xD4, 0xCD, 0xBE},
      {4, 0xDC, 0xDC, 0xDC, 0xDD, 0xDE, 0xDF, 0xDF, 0xDF},
  };
  for (const Case& c : cases) {
    Screen s;
    win_open(s.p, 2, 2, 5, 8, c.style, 0x1E, 0x41);
    EXPECT_EQ(s.at(2, 2), (Cell{c.tl, 0x1E})) << c.style;
    EXPECT_EQ(s.at(2, 5), (Cell{c.top, 0x1E})) << c.style;
    EXPECT_EQ(s.at(2, 8), (Cell{c.tr, 0x1E})) << c.style;
    EXPECT_EQ(s.at(3, 2), (Cell{c.left, 0x1E})) << c.style;
    EXPECT_EQ(s.at(4, 8), (Cell{c.right, 0x1E})) << c.style;
    EXPECT_EQ(s.at(5, 2), (Cell{c.bl, 0x1E})) << c.style;
    EXPECT_EQ(s.at(5, 4), (Cell{c.bottom, 0x1E})) << c.style;
    EXPECT_EQ(s.at(5, 8), (Cell{c.br, 0x1E})) << c.style;
    EXPECT_EQ(s.at(3, 3), (Cell{' ', 0x41})) << c.style;
    // Opening puts the cursor on the first interior cell, one row and one column inside the
    // border: 2 + 1 = 3 both ways.
    EXPECT_EQ(s.pc.video().cursor_row(), 3);
    EXPECT_EQ(s.pc.video().cursor_col(), 3);
  }
  Screen s;  // style 5: no border, the whole rectangle is interior
  win_open(s.p, 2, 2, 5, 8, 5, 0x1E, 0x70);
  EXPECT_EQ(s.at(2, 2), (Cell{' ', 0x70}));
  EXPECT_EQ(s.pc.video().cursor_row(), 2);
}

// Each case opens a good window first, so there is an active one to lose. win_open reports failure
// only as 0, and the reason is read from last_error.
TEST(Windows, FailedOpensDrawNothingAndLeaveTheActiveWindow) {
  struct Case {
    const char* what;
    int top, left, bottom, right, style;
    bool no_memory;
    int code;
  };
  const Case cases[] = {
      {"style 6", 2, 2, 6, 10, 6, false, win::bad_style},
      {"style -1", 2, 2, 6, 10, -1, false, win::bad_style},
      {"bordered, bottom equal to top", 4, 2, 4, 10, 0, false, win::bad_position},
      {"bordered, right equal to left", 2, 9, 6, 9, 3, false, win::bad_position},
      {"borderless, inverted", 6, 2, 5, 10, 5, false, win::bad_position},
      {"memory", 2, 2, 6, 10, 0, true, win::no_memory},
  };
  for (const Case& c : cases) {
    Screen s;
    test::fill_pattern(s.pc.video());
    const int below = win_open(s.p, 10, 10, 14, 30, 0, 0x1E, 0x1E);
    const test::Snapshot before = test::snapshot(s.pc.video());
    // Set only after the first window is open, or the memory case would fail that one too. The
    // lambda holds c by reference, which lives as long as this turn of the loop.
    s.pc.mem_fails = [&](std::size_t) { return c.no_memory; };
    EXPECT_EQ(win_open(s.p, c.top, c.left, c.bottom, c.right, c.style, 0x4F, 0x4F), 0) << c.what;
    EXPECT_EQ(s.p.last_error, c.code) << c.what;
    EXPECT_EQ(test::snapshot(s.pc.video()), before) << c.what;
    EXPECT_EQ(s.p.active()->handle, below) << c.what;
  }
}

TEST(Windows, HandlesCountUpAndAreNeverReused) {
  Screen s;
  EXPECT_EQ(win_open(s.p, 0, 0, 3, 3, 0, 7, 7), 1);
  win_close(s.p);
  EXPECT_EQ(win_open(s.p, 0, 0, 3, 3, 0, 7, 7), 2);
  // Style 9 is refused, and the refusal uses up no handle: the next window gets 3, not 4.
  EXPECT_EQ(win_open(s.p, 0, 0, 3, 3, 9, 7, 7), 0);
  EXPECT_EQ(win_open(s.p, 0, 0, 3, 3, 0, 7, 7), 3);
}

TEST(Windows, CenterWritesOnTheInteriorRowAndRefusesWhatDoesNotFit) {
  Screen s;
  EXPECT_EQ(win_center(s.p, 0, 0x1F, "x"), win::no_window);
  win_open(s.p, 1, 20, 4, 60, 2, 0x1E, 0x1F);  // interior 39 wide from column 21
  // A spot outside the window, so that any cursor movement by win_center would show.
  s.pc.video().set_cursor(9, 9);
  EXPECT_EQ(win_center(s.p, 1, 0x9E, "Master Control Center"), 0);
  // The text is 21 characters long, so (39 - 21) / 2 = 9 blanks go before it and it fills columns
  // 30 to 50. Interior row 1 is screen row 3.
  EXPECT_EQ(test::screen_text(s.pc.video(), 3, 3, 30, 50), "Master Control Center");
  EXPECT_EQ(s.at(3, 30), (Cell{'M', 0x9E}));
  EXPECT_EQ(s.at(3, 29), (Cell{' ', 0x1F}));
  EXPECT_EQ(s.pc.video().cursor_row(), 9);  // the cursor does not move
  const test::Snapshot before = test::snapshot(s.pc.video());
  // 40 characters are one too many for the interior; the 39 tried further down fit exactly, from
  // column 21 to 59. The interior has only rows 0 and 1, so 2 and -1 are refused.
  EXPECT_EQ(win_center(s.p, 0, 0x1F, std::string(40, 'x')), win::too_long);
  EXPECT_EQ(win_center(s.p, 2, 0x1F, "x"), win::bad_position);
  EXPECT_EQ(win_center(s.p, -1, 0x1F, "x"), win::bad_position);
  EXPECT_EQ(test::snapshot(s.pc.video()), before);
  EXPECT_EQ(win_center(s.p, 0, 0x1F, std::string(39, 'y')), 0);
  EXPECT_EQ(s.at(2, 21).ch, 'y');
  EXPECT_EQ(s.at(2, 59).ch, 'y');
}

// The steps build on each other: each starts from the cursor and text the one before left, so
// inserting or reordering a call changes the positions expected later.
TEST(Windows, PutsMovesTheCursorForControlCharactersWrapsAndScrolls) {
  Screen s;
  EXPECT_EQ(win_puts(s.p, "x"), win::no_window);
  win_open(s.p, 10, 10, 13, 15, 0, 0x1E, 0x41);  // interior rows 11-12, columns 11-14
  win_puts(s.p, "abcd");                         // exactly the width: wraps to row 1
  EXPECT_EQ(test::screen_text(s.pc.video(), 11, 11, 11, 14), "abcd");
  EXPECT_EQ(s.pc.video().cursor_row(), 12);
  EXPECT_EQ(s.pc.video().cursor_col(), 11);
  win_puts(s.p, "efgh");  // fills the bottom row: the interior scrolls at once
  EXPECT_EQ(s.at(11, 11).ch, 'e');
  EXPECT_EQ(s.at(12, 11), (Cell{' ', 0x41}));
  EXPECT_EQ(s.pc.video().cursor_row(), 12);
  win_puts(s.p, "\b");  // from column 0 to the last column of the row above
  EXPECT_EQ(s.pc.video().cursor_row(), 11);
  EXPECT_EQ(s.pc.video().cursor_col(), 14);
  // Three backspaces go from interior column 3 to column 0; the fourth has no row above to go to
  // and lands on column 3 again.
  win_puts(s.p, "\b\b\b\b");  // never above row 0: stays on row 0 at its last column
  EXPECT_EQ(s.pc.video().cursor_row(), 11);
  EXPECT_EQ(s.pc.video().cursor_col(), 14);
  win_puts(s.p, "\r\tz");  // a tab goes to the next multiple of 8, past the width: wraps
  EXPECT_EQ(s.at(12, 11).ch, 'z');
  // The bell goes to standard output instead of the window, so the cursor stays just after the z.
  win_puts(s.p, "\a");
  EXPECT_EQ(s.pc.stdout_text(), "\a");
  EXPECT_EQ(s.pc.video().cursor_col(), 12);
  win_textattr(s.p, 0x4E);
  // The line feed also returns to the first column: the cursor was at column 12, yet the q lands
  // in column 11.
  win_puts(s.p, "\nq");  // a line feed on the last row scrolls
  EXPECT_EQ(s.at(11, 11).ch, 'z');
  EXPECT_EQ(s.at(12, 11), (Cell{'q', 0x4E}));
}

TEST(Windows, ScreenCopiesTakeRowsTimesColumnsTimesTwoPlusOneBytes) {
  Screen s(43);
  test::fill_pattern(s.pc.video());
  std::size_t asked = 0;
  // The hook notes the size requested and lets the allocation succeed. For 43 rows that is 43 * 80
  // * 2 + 1 = 6881 bytes.
  s.pc.mem_fails = [&](std::size_t bytes) {
    asked = bytes;
    return false;
  };
  auto copy = screen_save(s.p);
  ASSERT_TRUE(copy);
  EXPECT_EQ(asked, 43u * 80 * 2 + 1);
  const test::Snapshot before = test::snapshot(s.pc.video());
  screen_clear(s.p, 0x0A);
  EXPECT_EQ(s.at(42, 79), (Cell{' ', 0x0A}));
  EXPECT_EQ(s.pc.video().cursor_row(), 0);
  s.pc.video().set_cursor(5, 6);
  screen_restore(s.p, std::move(*copy));
  EXPECT_EQ(test::snapshot(s.pc.video()).cells, before.cells);
  EXPECT_EQ(s.pc.video().cursor_row(), 5);  // restoring leaves the cursor alone
  s.pc.mem_fails = [](std::size_t) { return true; };
  EXPECT_FALSE(screen_save(s.p));
}

// In these cases the blink bit is kept, backgrounds 2, 3, 6 and 7 give 0x70 whatever the
// foreground, and on the others a foreground from 0x0A up turns bright white and a lower one grey.
// So 0x9E becomes 0x8F, and 0x88 becomes 0x87.
TEST(Monochrome, MapsAttributesToBlackGreyAndWhite) {
  struct Case {
    std::uint8_t colour, mono;
  };
  constexpr Case cases[] = {
      {0x1E, 0x0F}, {0x4F, 0x0F}, {0x9E, 0x8F}, {0x08, 0x07}, {0x13, 0x07}, {0x70, 0x70},
      {0x0A, 0x0F}, {0x1D, 0x0F}, {0x4E, 0x0F}, {0x41, 0x07}, {0x20, 0x70}, {0x3F, 0x70},
      {0x6A, 0x70}, {0xF1, 0xF0}, {0x88, 0x87}, {0x00, 0x07}, {0x5C, 0x0F},
  };
  Screen mono(25, false);
  Screen colour;
  for (const Case& c : cases) {
    EXPECT_EQ(screen_attr(mono.p, c.colour), c.mono) << std::hex << int(c.colour);
    EXPECT_EQ(screen_attr(colour.p, c.colour), c.colour);
  }
  win_open(mono.p, 0, 0, 3, 3, 0, 0x1E, 0x4E);
  win_shadow(mono.p, 8);
  EXPECT_EQ(mono.at(0, 0).attr, 0x0F);
  EXPECT_EQ(mono.at(1, 1).attr, 0x0F);
  // Column 4 is the first shadow column; the shadow's 8 is mapped too and arrives as 0x07.
  EXPECT_EQ(mono.at(1, 4).attr, 0x07);
}

TEST(Cursor, HideRemembersTheShapeOnceAndShowBringsItBack) {
  Screen s;
  s.pc.video().set_cursor_shape({11, 12});
  cursor_hide(s.p);
  EXPECT_TRUE(s.pc.video().cursor_shape().hidden());
  // The second call must not remember the hidden shape, or cursor_show would bring back an
  // invisible cursor.
  cursor_hide(s.p);  // calls do not nest
  cursor_show(s.p);
  EXPECT_EQ(s.pc.video().cursor_shape(), (CursorShape{11, 12}));
  cursor_show(s.p);  // a visible cursor is not touched
  EXPECT_EQ(s.pc.video().cursor_shape(), (CursorShape{11, 12}));

  Screen fresh;
  // This start value already means hidden, so cursor_hide finds no visible shape to remember.
  fresh.pc.video().set_cursor_shape({0x20, 0x07});
  cursor_hide(fresh.p);
  cursor_show(fresh.p);  // nothing remembered yet: scan lines 6 to 7
  EXPECT_EQ(fresh.pc.video().cursor_shape(), (CursorShape{6, 7}));
}

}  // namespace
}  // namespace zok
