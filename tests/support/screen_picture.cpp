/*
 * Draws a captured terminal screen as pixels that hold PC colour numbers. For each cell,
 * cell_colours translates the colours and glyph_of the character, and the font's dots then choose
 * between foreground and background; the cursor is drawn last, over the finished cells. A colour
 * or character without a PC counterpart throws with its row and column instead of being
 * approximated.
 */
#include "support/screen_picture.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

#include "pc/cp437.h"

namespace zok::test {

namespace {

// The terminal numbers its colours in ANSI order (red 1, blue 4), the PC in its own.
constexpr std::uint8_t pc_of_ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
// Setting this bit turns light grey 7 into white 15; a colour that is already bright stays as it
// is.
constexpr std::uint8_t intensity = 8;
// The terminal's default colours are the PC's start-up ones: light grey on black.
constexpr std::uint8_t default_fg = 7;
constexpr std::uint8_t default_bg = 0;

std::string code_point(char32_t ch) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(ch));
  return buf;
}

std::string where(int row, int col) { return " at row " + std::to_string(row) + ", column " + std::to_string(col); }

// The checks come before the lookup, so the table index stays within 0 to 15. Terminal colour 1,
// red, becomes the PC's 4.
std::uint8_t pc_colour(int terminal_colour, std::uint8_t default_colour, int row, int col) {
  if (terminal_colour == -1) return default_colour;
  if (terminal_colour < 0) throw std::runtime_error("a colour given as red, green and blue" + where(row, col));
  if (terminal_colour > 15)
    throw std::runtime_error("colour " + std::to_string(terminal_colour) + ", not one of the 16" + where(row, col));
  return pc_of_ansi[terminal_colour];
}

struct Colours {
  std::uint8_t fg, bg;
};

Colours cell_colours(const TerminalScreen::Cell& cell, int row, int col) {
  Colours c{pc_colour(cell.fg, default_fg, row, col), pc_colour(cell.bg, default_bg, row, col)};
  // Bold is how a terminal of 8 colours, or the monochrome look, shows the intensity bit.
  if (cell.bold) c.fg |= intensity;
  // Swapped after bold is applied, so the intensity moves with the text colour: a bold, reversed
  // cell in default colours becomes 0 on 15.
  if (cell.reverse) std::swap(c.fg, c.bg);
  return c;
}

std::uint8_t glyph_of(const ConsoleFont& font, char32_t ch, int row, int col) {
  const std::optional<std::uint8_t> code = cp437_from_unicode(ch);
  if (!code)
    throw std::runtime_error("the character " + code_point(ch) + " has no code page 437 code" + where(row, col));
  const std::vector<char32_t>& shown = font.unicode.at(*code);
  // The code is used directly as a glyph index, which is right only if the font has that character
  // in that place. The font's own Unicode list for the glyph confirms it.
  if (std::find(shown.begin(), shown.end(), cp437_to_unicode(*code)) == shown.end())
    throw std::runtime_error("the console font is not in code page 437 order: its glyph " + std::to_string(*code) +
                             " is not " + code_point(cp437_to_unicode(*code)));
  return *code;
}

}  // namespace

Picture draw_screen(const ScreenShot& shot, const ConsoleFont& font) {
  // With 256 glyphs, every 8-bit code has one.
  if (font.glyphs.size() < 256) throw std::runtime_error("the console font has fewer than 256 glyphs");
  // 80 by 25 cells in an 8 by 16 font make 640 by 400 pixels.
  Picture picture{shot.cols * font.width, shot.rows * font.height, {}};
  picture.pixels.resize(static_cast<std::size_t>(picture.width * picture.height));
  auto pixel = [&](int x, int y) -> std::uint8_t& {
    return picture.pixels[static_cast<std::size_t>(y * picture.width + x)];
  };
  for (int row = 0; row < shot.rows; ++row) {
    for (int col = 0; col < shot.cols; ++col) {
      const TerminalScreen::Cell& cell = shot.cells.at(static_cast<std::size_t>(row * shot.cols + col));
      const Colours colours = cell_colours(cell, row, col);
      const std::uint8_t glyph = glyph_of(font, cell.ch, row, col);
      for (int y = 0; y < font.height; ++y)
        for (int x = 0; x < font.width; ++x)
          pixel(col * font.width + x, row * font.height + y) = font.dot(glyph, x, y) ? colours.fg : colours.bg;
    }
  }
  // A hidden cursor or one outside the screen is not drawn; the range check also keeps the
  // unchecked cell index below within bounds.
  if (shot.cursor_visible && shot.cursor_row >= 0 && shot.cursor_row < shot.rows && shot.cursor_col >= 0 &&
      shot.cursor_col < shot.cols) {
    // The BIOS's underline cursor (scan lines 6-7 of 8, which the VGA draws as 13-14 of 16),
    // in the foreground colour of the cell it stands on.
    const int row = shot.cursor_row, col = shot.cursor_col;
    const Colours colours = cell_colours(shot.cells[static_cast<std::size_t>(row * shot.cols + col)], row, col);
    // Counted from the bottom of the cell, so one row stays free beneath the cursor at other font
    // heights too.
    for (int y = font.height - 3; y <= font.height - 2; ++y)
      for (int x = 0; x < font.width; ++x) pixel(col * font.width + x, row * font.height + y) = colours.fg;
  }
  return picture;
}

}  // namespace zok::test
