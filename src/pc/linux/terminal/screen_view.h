#pragma once

#include "pc/video.h"

namespace zok {

// Which rows of the PC's screen a terminal shows. The main screen is laid out for 25 rows,
// and most terminals open with 24: there the top row, which on the main screen holds only
// paper, is left out, so that the credit line on the bottom row stays in sight.

// The fewest terminal rows that show a screen of `screen_rows`: 24 for the 25-row screen,
// every row for the taller ones.
int rows_needed(int screen_rows);

// The row of video memory that stands on the terminal's top row. 0 wherever the terminal has
// a row for each of the screen's. On a terminal one row short of the 25-row screen: 1 while
// row 0 holds nothing but paper (black on light grey) and blank screen, 0 as soon as anything
// else stands there (a window, the shell's screen), so that nothing drawn is hidden.
int first_shown_row(const Video& video, int terminal_rows);

}  // namespace zok
