/*
 * Runs the whole program on a simulated PC and checks what its main screen shows, how the menu bar
 * moves and what is left on the screen at the end. Keys are queued before the run, and a hook
 * called at each wait for a key records the screen, since the program restores the former one
 * before it returns. The last key is therefore Esc wherever the menu opens: its wait shows the
 * effect of all the keys before it. Other tests refuse chosen memory requests to see how the
 * program goes on without a window, or ends.
 */
#include <gtest/gtest.h>

#include "app/program.h"
#include "pc/keys.h"
#include "pc/sim/sim_pc.h"
#include "support/panel_backdrop.h"
#include "support/screen_fixture.h"

namespace zok {
namespace {

// The main screen on an 80x25 colour display that was blank before the start (rows 7 to 23
// here, with the backdrop every screen has around them), its attributes in the letters of
// panel_legend.
const std::string main_screen_text = test::with_backdrop_text(
    R"(      o|                                                                 |o     
      o|                      ╒═══════════════════╕                      |o     
      o|                      │                   │                      |o     
      o|                      │  re-Initialize    │                      |o     
      o|                      │  Line spacing     │                      |o     
      o|                      │  printing stYle   │                      |o     
      o|                      │  printing Color   │                      |o     
      o|                      │  Enhancement      │                      |o     
      o|                      │  iBm codes        │                      |o     
      o|                      │  Odds & Ends      │                      |o     
      o|                      │  RESERVED         │                      |o     
      o|                      │  RESERVED         │                      |o     
      o|                      │  oSshell          │                      |o     
      o|                      │                   │                      |o     
      o|                      ╘═══════════════════╛                      |o     
      o|                                                                 |o     
      o|                                                                 |o     )");

// One letter for each cell of the text above. The bar (r) covers the whole first item, w marks the
// hot key letter of the others, and c the items that the bar passes over. The shadow (s) begins
// one row below the top of the menu window and is two columns wide at its right.
const std::string main_screen_attrs = test::with_backdrop_attrs(
    R"(.....ppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppp....
.....pppppppppppppppppppppppppyyyyyyyyyyyyyyyyyyyyyppppppppppppppppppppppppp....
.....pppppppppppppppppppppppppyyyyyyyyyyyyyyyyyyyyyssppppppppppppppppppppppp....
.....pppppppppppppppppppppppppyyyrrrrrrrrrrrrrryyyyssppppppppppppppppppppppp....
.....pppppppppppppppppppppppppyyywmmmmmmmmmmmmmyyyyssppppppppppppppppppppppp....
.....pppppppppppppppppppppppppyyymmmmmmmmmmmwmmyyyyssppppppppppppppppppppppp....
.....pppppppppppppppppppppppppyyyccccccccccccccyyyyssppppppppppppppppppppppp....
.....pppppppppppppppppppppppppyyywmmmmmmmmmmmmmyyyyssppppppppppppppppppppppp....
.....pppppppppppppppppppppppppyyymwmmmmmmmmmmmmyyyyssppppppppppppppppppppppp....
.....pppppppppppppppppppppppppyyywmmmmmmmmmmmmmyyyyssppppppppppppppppppppppp....
.....pppppppppppppppppppppppppyyyccccccccccccccyyyyssppppppppppppppppppppppp....
.....pppppppppppppppppppppppppyyyccccccccccccccyyyyssppppppppppppppppppppppp....
.....pppppppppppppppppppppppppyyymwmmmmmmmmmmmyyyyyssppppppppppppppppppppppp....
.....pppppppppppppppppppppppppyyyyyyyyyyyyyyyyyyyyyssppppppppppppppppppppppp....
.....pppppppppppppppppppppppppyyyyyyyyyyyyyyyyyyyyyssppppppppppppppppppppppp....
.....pppppppppppppppppppppppppppsssssssssssssssssssssppppppppppppppppppppppp....
.....ppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppp....)");

// Runs the program with the keys given, and returns the screen as it was when the main
// menu waited for the last of them.
struct Outcome {
  std::string text, attrs;
  test::Snapshot last_wait{};
  // Neither of the results the tests expect, 0 and 1, so a status that was not set cannot pass for
  // one.
  int status = -1;
};
// The hook overwrites the outcome at each wait, so what remains is the screen of the last one. It
// refers to the local outcome and is good only while this call runs.
Outcome run_with(SimPc& pc) {
  Outcome run;
  pc.on_key_wait = [&] {
    run.text = test::screen_text(pc.video(), 0, 24);
    run.attrs = test::screen_attrs(pc.video(), 0, 24, test::panel_legend);
    run.last_wait = test::snapshot(pc.video());
  };
  run.status = run_program(pc);
  return run;
}

TEST(MainScreen, ShowsPaperTitleAndMenuWithTheBarOnReInitialize) {
  SimPc pc;
  pc.keys({key::esc});
  Outcome run = run_with(pc);
  EXPECT_EQ(run.text, main_screen_text);
  EXPECT_EQ(run.attrs, main_screen_attrs);
  // The cursor is hidden and stands on the menu window's first interior cell.
  EXPECT_EQ(run.last_wait.cursor_row, 9);
  EXPECT_EQ(run.last_wait.cursor_col, 31);
  // Either of the two bits counts as hidden.
  EXPECT_TRUE(run.last_wait.shape_start & 0x30);
  EXPECT_EQ(run.status, 0);
}

TEST(MainScreen, EscGivesBackTheFormerScreenAndCursor) {
  SimPc pc;
  test::fill_pattern(pc.video());
  pc.video().set_cursor(17, 66);
  pc.video().set_cursor_shape({11, 12});
  // Taken after the cursor is placed and shaped, so the comparison at the end covers the cells,
  // the position and the shape.
  const test::Snapshot before = test::snapshot(pc.video());
  // The bar moves before Esc, so the program has to undo a menu that was redrawn and not just one
  // freshly opened.
  pc.keys({key::down, key::down, key::esc});
  EXPECT_EQ(run_with(pc).status, 0);
  EXPECT_EQ(test::snapshot(pc.video()), before);
}

TEST(MainScreen, ACursorHiddenAtStartIsShownWithScanLinesSixToSeven) {
  SimPc pc;
  // A start line of 0x20 hides the cursor. Giving that shape back would leave the user without a
  // cursor, so the program sets a visible one.
  pc.video().set_cursor_shape({0x20, 0});
  pc.keys({key::esc});
  run_with(pc);
  EXPECT_EQ(pc.video().cursor_shape(), (CursorShape{6, 7}));
}

TEST(MainScreen, AFailedScreenCopyEndsWithStatusOneAndDrawsNothing) {
  SimPc pc;
  test::fill_pattern(pc.video());
  pc.video().set_cursor(3, 4);
  const test::Snapshot before = test::snapshot(pc.video());
  // 25 rows of 80 cells with two bytes each, and one byte more, make 4001. Requests of any other
  // size succeed, so a change in the size of the screen copy has to be followed here.
  pc.mem_fails = [](std::size_t bytes) { return bytes == 25 * 80 * 2 + 1; };
  // No key is queued, because the program has to end before the menu asks for one.
  EXPECT_EQ(run_program(pc), 1);
  EXPECT_EQ(test::snapshot(pc.video()), before);
  EXPECT_TRUE(pc.events().empty());
}

TEST(MainScreen, DrawsNothingInTheColumnsBesideThePaper) {
  SimPc pc;
  test::fill_pattern(pc.video());
  const test::Snapshot before = test::snapshot(pc.video());
  pc.keys({key::esc});
  test::Snapshot during{};
  // The screen has to be caught during the wait; after the run the former screen is back and the
  // comparison would prove nothing.
  pc.on_key_wait = [&] { during = test::snapshot(pc.video()); };
  run_program(pc);
  for (int row = 0; row < 25; ++row) {
    // The paper is 71 columns wide and covers 5 to 75, which leaves five columns at the left and
    // four at the right.
    for (int col : {0, 1, 2, 3, 4, 76, 77, 78, 79}) {
      // A cell is two bytes, the character and then its attribute, so row 1, column 5 starts at
      // byte 170.
      const std::size_t at = static_cast<std::size_t>(row * 80 + col) * 2;
      EXPECT_EQ(during.cells.substr(at, 2), before.cells.substr(at, 2)) << "row " << row << " column " << col;
    }
  }
}

// The backdrop is 26 rows high, one more than a 25-line screen can show. Only a taller screen
// brings its last row into view.
TEST(MainScreen, OnATallerScreenRow25IsBlankPaperAndTheRowsBelowKeepTheirContent) {
  SimPc pc(50, 80, true);
  test::fill_pattern(pc.video());
  const test::Snapshot before = test::snapshot(pc.video());
  pc.keys({key::esc});
  test::Snapshot during{};
  pc.on_key_wait = [&] { during = test::snapshot(pc.video()); };
  run_program(pc);
  for (int col = 0; col < 80; ++col) {
    const std::size_t at = static_cast<std::size_t>(25 * 80 + col) * 2;
    if (col >= 5 && col <= 75) {
      // A blank followed by the attribute of the paper, 0x70.
      EXPECT_EQ(during.cells.substr(at, 2), std::string(" \x70")) << "column " << col;
    } else {
      EXPECT_EQ(during.cells.substr(at, 2), before.cells.substr(at, 2)) << "column " << col;
    }
  }
  // Byte 4160, the start of row 26 and the first one below the backdrop.
  const std::size_t below = 26 * 80 * 2;
  EXPECT_EQ(during.cells.substr(below), before.cells.substr(below));
}

TEST(MainScreen, MonochromeMapsEveryAttribute) {
  SimPc pc(25, 80, false);
  pc.keys({key::esc});
  // Four looks are enough in monochrome. The bar and the paper share 0x70, so both are read back
  // as p.
  const test::Legend mono{{'.', 0x07}, {'p', 0x70}, {'W', 0x0F}, {'B', 0x8F}};
  std::string attrs;
  pc.on_key_wait = [&] { attrs = test::screen_attrs(pc.video(), 0, 24, mono); };
  run_program(pc);
  // 0x1E, 0x1F, 0x1D and 0x4F become bright (W), 0x08 and 0x13 normal (.), 0x9E bright
  // blinking (B); the bar is the normal look reversed, which is paper-like 0x70.
  std::string expected;
  // The expected letters are derived from the colour screen, so the layout is written down once
  // and only the looks differ.
  for (char c : main_screen_attrs) {
    switch (c) {
      case 'y':
      case 'w':
      case 'm': expected += 'W'; break;
      case 'b': expected += 'B'; break;
      case 's':
      case 'c': expected += '.'; break;
      case 'r': expected += 'p'; break;
      default: expected += c; break;
    }
  }
  EXPECT_EQ(attrs, expected);
}

// Fails the first request for exactly this many cells.
std::function<bool(std::size_t)> fail_once(std::size_t cells) {
  // The flag lives in the closure, which is why the lambda is mutable. After the first refusal
  // later requests of the same size succeed, so only one window is missing.
  return [cells, failed = false](std::size_t bytes) mutable {
    if (failed || bytes != cells * sizeof(Cell)) return false;
    return failed = true;
  };
}

TEST(MainScreen, WithoutTheTitleWindowTheTitleLandsOnTheBackdrop) {
  SimPc pc;
  // 164 cells; the count has to match the window's rectangle exactly, or nothing fails and no
  // error box appears.
  pc.mem_fails = fail_once(4 * 41);  // the title window's rectangle
  std::vector<Video> waits;
  // Copies the whole display at each wait: the first copy has the error box, the second the menu.
  pc.on_key_wait = [&] { waits.push_back(pc.video()); };
  pc.key_at(1, key::enter);  // closes the error box
  pc.key_at(2, key::esc);
  EXPECT_EQ(run_program(pc), 0);
  ASSERT_EQ(waits.size(), 2u);
  // The backdrop left the cursor on row 25, column 5: the box stands on rows 21-23 from column 5.
  EXPECT_EQ(test::screen_text(waits[0], 21, 23, 5, 29),
            "┌───────[ Error ]───────┐\n"
            "│ Could not open window │\n"
            "└───────────────────────┘");
  const Video& menu = waits[1];
  EXPECT_EQ(test::screen_text(menu, 0, 0, 35, 45), "ZOK-Printer");
  EXPECT_EQ(menu.at(0, 35).attr, 0x1F);
  EXPECT_EQ(test::screen_text(menu, 1, 1, 30, 50), "Master Control Center");
  EXPECT_EQ(menu.at(1, 30).attr, 0x9E);
  EXPECT_EQ(test::screen_text(menu, 1, 1, 6, 7), "o|");  // the tractor feed stays around them
  for (int row = 0; row < 25; ++row) {
    // In an undisturbed start the columns right of the paper stay as they were. Here 76 and 77
    // have the attribute 0x08 from row 1 down, and row 0 keeps 0x07.
    for (int col : {76, 77}) EXPECT_EQ(menu.at(row, col).attr, row == 0 ? 0x07 : 0x08) << row << "," << col;
  }
  EXPECT_EQ(test::screen_text(menu, 10, 10, 33, 46), "re-Initialize ");
}

TEST(MainScreen, WithoutTheBackdropTitleAndMenuStandOverTheFormerScreen) {
  SimPc pc;
  test::fill_pattern(pc.video());
  // The error box is placed by the cursor, so a fixed position makes its rows and columns known.
  pc.video().set_cursor(0, 0);
  const Video before = pc.video();
  pc.mem_fails = fail_once(26 * 71);  // the backdrop's rectangle
  std::vector<Video> waits;
  pc.on_key_wait = [&] { waits.push_back(pc.video()); };
  pc.key_at(1, key::enter);
  pc.key_at(2, key::esc);
  EXPECT_EQ(run_program(pc), 0);
  ASSERT_EQ(waits.size(), 2u);
  EXPECT_EQ(test::screen_text(waits[0], 3, 3, 0, 26), "│  Could Not Open Window  │");  // 27 wide
  const Video& menu = waits[1];
  // No paper, no tractor feed, no credit line: rows 23-24 are as before.
  EXPECT_EQ(test::screen_text(menu, 23, 24), test::screen_text(before, 23, 24));
  // Row 2 here, while in the test without the title window it was row 0.
  EXPECT_EQ(test::screen_text(menu, 2, 2, 35, 45), "ZOK-Printer");
  EXPECT_EQ(test::screen_text(menu, 10, 10, 33, 46), "re-Initialize ");
  // Compares only the cells; the cursor is left to the test of Esc above.
  EXPECT_EQ(test::snapshot(pc.video()).cells, test::snapshot(before).cells);
}

// The label under the bar when the main menu last waited for a key.
std::string bar_label(const test::Snapshot& s) {
  // The ten items of the menu stand on rows 10 to 19, and their labels begin in column 33.
  for (int row = 10; row <= 19; ++row) {
    const std::size_t at = static_cast<std::size_t>(row * 80 + 33) * 2;
    if (static_cast<std::uint8_t>(s.cells[at + 1]) == 0x4F) {
      std::string label;
      // Collects cells while they have the look of the bar, 0x4F, and at most 14 of them. The bar
      // on oSshell is only 13 wide, so its label comes back one blank shorter than the others.
      for (int col = 33; col < 47 && static_cast<std::uint8_t>(s.cells[at + 1 + (col - 33) * 2]) == 0x4F; ++col) {
        label += s.cells[at + (col - 33) * 2];
      }
      return label;
    }
  }
  return "(no bar)";
}

// Covers moving, wrapping, passing over items and keys without effect. Up from oSshell on row 19
// skips the RESERVED items on 18 and 17 and stops at "Odds & Ends" on row 16.
TEST(MainMenu, KeysMoveTheBarAsTheTableSays) {
  struct Case {
    std::vector<std::uint16_t> keys;
    const char* bar;
  };
  const std::uint16_t space = key::for_char(' ');
  const Case cases[] = {
      {{}, "re-Initialize "},
      {{key::down}, "Line spacing  "},
      {{key::down, key::down, key::down}, "Enhancement   "},  // passes over "printing Color"
      {{key::end, key::up}, "Odds & Ends   "},                // passes over both RESERVED
      {{key::end, key::up, key::down}, "oSshell      "},
      {{key::end, key::down}, "re-Initialize "},  // wraps to the top
      {{key::up}, "oSshell      "},               // wraps to the bottom
      {{key::end, key::home}, "re-Initialize "},
      {{key::down, key::left}, "Line spacing  "},  // one column: no Left and Right
      {{key::down, key::right}, "Line spacing  "},
      {{key::down, space}, "Line spacing  "},  // the RESERVED items' hot key
      {{key::down, key::for_char('c')}, "Line spacing  "},
      {{key::down, key::for_char('C')}, "Line spacing  "},
      {{key::down, key::pgdn, key::f1, key::ctrl_break}, "Line spacing  "},
      {{key::down, key::for_char('i')}, "re-Initialize "},
      {{key::for_char('I')}, "re-Initialize "},
  };
  for (const Case& c : cases) {
    SimPc pc;
    for (std::uint16_t k : c.keys) pc.key(k);
    // Ends the run, and its wait shows where the keys of the case left the bar.
    pc.key(key::esc);
    Outcome run = run_with(pc);
    EXPECT_EQ(bar_label(run.last_wait), c.bar) << "after " << c.keys.size() << " keys";
    // A key left over would mean that the menu closed before the whole case was played.
    EXPECT_EQ(pc.keys_left(), 0u);
  }
}

TEST(MainMenu, BothCasesOfTheHotKeyRunReInitialize) {
  for (char hot : {'i', 'I'}) {
    SimPc pc;
    // The bar is moved two items down first, so the hot key has to work from another item than its
    // own.
    pc.keys({key::down, key::down, key::for_char(static_cast<std::uint8_t>(hot)), key::esc});
    run_with(pc);
    // ESC @ and nothing else, so the command is sent just once.
    EXPECT_EQ(pc.printed(), (std::vector<std::uint8_t>{0x1B, 0x40})) << hot;
    EXPECT_EQ(pc.printer_inits(), 1) << hot;
  }
}

}  // namespace
}  // namespace zok
