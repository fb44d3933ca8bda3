#pragma once

#include <cstdint>
#include <vector>

#include "support/console_font.h"
#include "support/terminal_screen.h"

namespace zok::test {

// What a terminal showed at one moment: its cells and its cursor.
struct ScreenShot {
  int rows, cols;
  TerminalScreen::Cells cells;  // row by row
  bool cursor_visible;
  int cursor_row, cursor_col;
};

struct Rgb {
  std::uint8_t r, g, b;
};

// The VGA's 16 text colours in the PC's attribute order (blue 1, red 4, brown 6), as its
// default palette gives them.
inline constexpr Rgb pc_colours[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// A picture in the PC's colours: one colour number (0-15) a pixel, row by row.
struct Picture {
  int width, height;
  std::vector<std::uint8_t> pixels;
};

// The screen as the PC's display shows it in text mode: each cell's glyph in the console
// font (which must be in code page 437 order), in the cell's colours; blinking cells and the
// cursor in their visible phase. Throws std::runtime_error for a cell the PC could not show
// (a character outside code page 437, a colour outside the 16).
Picture draw_screen(const ScreenShot& shot, const ConsoleFont& font);

}  // namespace zok::test
