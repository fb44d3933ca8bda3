// Which rows of the screen a terminal shows: every row where it has room, rows 1-24 of the
// 25-row screen on 24 rows while row 0 holds only paper and blank screen, rows 0-23 as soon as
// anything else stands there.
#include "pc/linux/terminal/screen_view.h"

#include <gtest/gtest.h>

#include <string_view>

namespace zok {
namespace {

constexpr std::uint8_t paper = 0x70;

// Row 0 as the main screen leaves it: blank screen, the paper in columns 5-75 with its holes
// and margin lines, blank screen.
Video main_screen_top(int rows) {
  Video video(rows, 80, true);
  constexpr std::string_view line = " o|                                                                 |o ";
  for (int c = 0; c < static_cast<int>(line.size()); ++c)
    video.put(0, 5 + c, Cell{static_cast<std::uint8_t>(line[static_cast<std::size_t>(c)]), paper});
  // What stands below row 0 has no say.
  for (int c = 20; c <= 60; ++c) video.put(1, c, Cell{0xCD, 0x1E});
  return video;
}

TEST(ScreenView, RowsNeededForEachScreen) {
  struct Case {
    int screen_rows, needed;
  };
  for (const Case& c : {Case{25, 24}, Case{43, 43}, Case{50, 50}, Case{60, 60}})
    EXPECT_EQ(rows_needed(c.screen_rows), c.needed) << c.screen_rows;
}

TEST(ScreenView, FirstShownRow) {
  struct Put {
    int row, col;
    Cell cell;
  };
  struct Case {
    const char* what;
    int screen_rows;
    int terminal_rows;
    std::vector<Put> puts;  // over the main screen's top row
    int first;
  };
  const Case cases[] = {
      {"the main screen on 24 rows", 25, 24, {}, 1},
      {"the main screen on 25 rows", 25, 25, {}, 0},
      {"the main screen on 30 rows", 25, 30, {}, 0},
      {"the main screen on 43 rows", 43, 43, {}, 0},
      {"one row short of 43", 43, 42, {}, 0},
      {"too short for the 25-row screen", 25, 23, {}, 0},
      {"paper all across row 0", 25, 24, {{0, 0, {' ', paper}}, {0, 79, {0xDB, paper}}}, 1},
      {"a blank row 0", 25, 24, {{0, 5, {}}, {0, 6, {}}, {0, 74, {}}}, 1},
      {"a title on the paper", 25, 24, {{0, 35, {'Z', 0x1F}}}, 0},
      {"a window's border beside the paper", 25, 24, {{0, 79, {0xBF, 0x4F}}}, 0},
      {"a shadow on the paper", 25, 24, {{0, 40, {' ', 0x08}}}, 0},
      {"a character on the blank screen", 25, 24, {{0, 2, {'x', 0x07}}}, 0},
      {"a blank in another colour", 25, 24, {{0, 77, {' ', 0x0A}}}, 0},
      {"blinking paper", 25, 24, {{0, 40, {' ', 0xF0}}}, 0},
  };
  for (const Case& c : cases) {
    Video video = main_screen_top(c.screen_rows);
    for (const Put& p : c.puts) video.put(p.row, p.col, p.cell);
    EXPECT_EQ(first_shown_row(video, c.terminal_rows), c.first) << c.what;
  }
}

// The shell's screen: every cell cleared in light green on black (light grey on black on a
// monochrome screen, with intensity).
TEST(ScreenView, TheShellsScreenShowsRowZero) {
  for (const std::uint8_t attr : {std::uint8_t{0x0A}, std::uint8_t{0x0F}}) {
    Video video(25, 80, attr == 0x0A);
    for (int r = 0; r < 25; ++r)
      for (int c = 0; c < 80; ++c) video.put(r, c, Cell{' ', attr});
    EXPECT_EQ(first_shown_row(video, 24), 0) << int{attr};
  }
}

}  // namespace
}  // namespace zok
