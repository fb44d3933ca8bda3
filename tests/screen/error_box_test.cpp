/*
 * Opens the error box at chosen cursor positions and checks its place, its look and what it leaves
 * behind. The box can be seen only while win_error waits for a key, so show() reads the screen
 * from the simulated PC's key-wait hook and takes a second snapshot after the box has closed. The
 * key has to come at a later tick than the box, because keys typed ahead are dropped. The last
 * tests cover a box that does not fit, one opened over another window and one that gets no memory.
 */
#include <gtest/gtest.h>

#include "pc/keys.h"
#include "pc/sim/sim_pc.h"
#include "screen/error_box.h"
#include "screen/window.h"
#include "support/screen_fixture.h"

namespace zok {
namespace {

// 38 characters with the blanks at both ends, which makes a box 42 columns wide.
constexpr std::string_view not_ready = " Make sure printer is ON and ON LINE! ";

// Screen positions counted from 0; right is the border's own column, not the one after it.
struct Box {
  int top, left, right;
};

// Shows the box with the cursor at (row, col) and returns where it stood while it waited.
struct Shown {
  bool shown = false;
  Box box{};
  std::string top_row, middle_row;
  std::string attrs;
  test::Snapshot after{};
  int result = -1;
};

Shown show(int row, int col, std::string_view message, int cols = 80) {
  SimPc pc(25, cols, true);
  Panel p(pc);
  screen_init(p);
  pc.video().set_cursor(row, col);
  pc.key_at(1, key::esc);  // pressed once the box is shown
  Shown out;
  pc.on_key_wait = [&] {
    for (int r = 0; r < 25; ++r) {
      for (int c = 0; c < cols; ++c) {
        // 0x4F is the border's attribute and the screen is otherwise blank, so the first such
        // cell, going row by row, is the top left corner. Later ones on that same row move the
        // right edge outwards.
        if (pc.video().at(r, c).attr != 0x4F) continue;
        if (!out.shown) out.box = {r, c, c};
        if (r == out.box.top) out.box.right = c;
        out.shown = true;
      }
    }
    out.top_row = test::screen_text(pc.video(), out.box.top, out.box.top);
    out.middle_row = test::screen_text(pc.video(), out.box.top + 1, out.box.top + 1);
    out.attrs =
        test::screen_attrs(pc.video(), out.box.top + 1, out.box.top + 1, {{'r', 0x4F}, {'y', 0x4E}, {'.', 0x07}});
  };
  out.result = win_error(p, message);
  out.after = test::snapshot(pc.video());
  return out;
}

TEST(ErrorBox, StandsBelowOrAboveTheCursorAndAgainstTheRightEdge) {
  struct Case {
    int row, col;
    std::string_view message;
    int top, left;
  };
  // The box is three rows high and starts two rows below the cursor. From row 21 that would be
  // rows 23-25, past the last row 24, so it starts four rows above, at 17. At column 50 the 42
  // columns would end at 91, so the left edge moves back to 79 - 41 = 38.
  const Case cases[] = {
      {20, 10, "Could not open window", 22, 10},  // rows 22-24
      {21, 10, "Could not open window", 17, 10},  // rows 17-19
      {24, 5, "Could not open window", 20, 5},
      {0, 0, "Could not open window", 2, 0},
      {9, 50, not_ready, 11, 38},  // the right border falls on column 79
      {9, 30, not_ready, 11, 30},  // columns 30-71
      {9, 37, not_ready, 11, 37},  // 37 + 38 + 3 < 80: still at the cursor
      {9, 38, not_ready, 11, 38},
  };
  for (const Case& c : cases) {
    Shown s = show(c.row, c.col, c.message);
    ASSERT_TRUE(s.shown) << c.row << "," << c.col;
    EXPECT_EQ(s.box.top, c.top) << c.row << "," << c.col;
    EXPECT_EQ(s.box.left, c.left) << c.row << "," << c.col;
    // Between the two borders stand a blank, the message and a blank: 21 characters from column 10
    // end at 34.
    EXPECT_EQ(s.box.right, c.left + static_cast<int>(c.message.size()) + 3) << c.row << "," << c.col;
    EXPECT_EQ(s.result, 0);
  }
}

TEST(ErrorBox, ShowsTitleMessageAndAttributes) {
  Shown s = show(9, 31, not_ready);
  // Box columns 31-72; the title starts at 31 + 1 + 40/2 - 4 = 48.
  std::string dashes_before, dashes_after;
  // Added one at a time because a dash is three bytes in UTF-8. 16 dashes, the 9 characters of the
  // title and 15 dashes fill the 40 columns inside the border.
  for (int i = 0; i < 16; ++i) dashes_before += "─";
  for (int i = 0; i < 15; ++i) dashes_after += "─";
  EXPECT_EQ(s.top_row,
            std::string(31, ' ') + "┌" + dashes_before + "[ Error ]" + dashes_after + "┐" + std::string(7, ' '));
  EXPECT_EQ(s.middle_row, std::string(31, ' ') + "│  Make sure printer is ON and ON LINE!  │       ");
  // Border and the blank after the message in 0x4F, the blank before it and the message in 0x4E.
  EXPECT_EQ(s.attrs.substr(31), "r" + std::string(39, 'y') + "rr" + std::string(7, '.'));
}

TEST(ErrorBox, CutsTheTitleOfAShortMessage) {
  // Centring would put the title at 5 + 1 + 5/2 - 4 = 4, left of the box. It starts at the first
  // inner column, 6, and 5 of its 9 characters fit.
  Shown s = show(5, 5, "abc");
  EXPECT_EQ(s.box.right - s.box.left + 1, 7);
  EXPECT_EQ(s.top_row, "     ┌[ Err┐" + std::string(68, ' '));
  EXPECT_EQ(s.middle_row, "     │ abc │" + std::string(68, ' '));
}

TEST(ErrorBox, TooLongAMessageShowsNothing) {
  // 77 characters and 4 for borders and blanks make 81 columns, one too many; 76 fill the 80
  // exactly.
  Shown s = show(5, 0, std::string(77, 'x'));
  EXPECT_FALSE(s.shown);
  EXPECT_EQ(s.result, win::too_long);
  Shown fits = show(5, 0, std::string(76, 'x'));
  EXPECT_TRUE(fits.shown);
  EXPECT_EQ(fits.box.left, 0);
}

TEST(ErrorBox, RingsTheBellIgnoresKeysTypedAheadAndGivesTheScreenBack) {
  SimPc pc;
  Panel p(pc);
  screen_init(p);
  test::fill_pattern(pc.video());
  win_open(p, 8, 30, 21, 50, 3, 0x1E, 0x1E);
  pc.video().set_cursor(9, 31);
  // Taken with the window open and the cursor set, so the comparison at the end covers the cursor
  // as well as the cells under the box.
  const test::Snapshot before = test::snapshot(pc.video());
  pc.keys({key::for_char('x'), key::enter});  // typed before the box
  pc.key_at(3, key::for_char('y'));           // pressed while it is shown
  pc.key_at(4, key::for_char('z'));
  EXPECT_EQ(win_error(p, not_ready), 0);
  EXPECT_EQ(pc.stdout_text(), "\a");
  EXPECT_EQ(pc.keys_left(), 1u);  // 'y' closed it; 'z' is still waiting
  EXPECT_EQ(test::snapshot(pc.video()), before);
  // The window opened first is the active one again once the box is gone.
  EXPECT_EQ(p.active()->handle, 1);
}

TEST(ErrorBox, AWindowThatCannotOpenShowsNothingAndWaitsForNoKey) {
  SimPc pc;
  Panel p(pc);
  screen_init(p);
  pc.mem_fails = [](std::size_t) { return true; };
  EXPECT_EQ(win_error(p, "Could not open window"), win::no_memory);
  EXPECT_TRUE(pc.events().empty());
}

}  // namespace
}  // namespace zok
