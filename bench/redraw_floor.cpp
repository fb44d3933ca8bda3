#include "bench/redraw_floor.h"

#include <optional>
#include <string>

namespace zok::bench {

namespace {

std::size_t digits(int n) { return std::to_string(n).size(); }

// The parameter that sets a colour: 30-37 and 90-97 for the 16 colours, 38;5;n beyond them,
// 39 for the default; the background the same from 40, 100 and 48.
std::size_t colour_param(int colour, int base) {
  if (colour < 0) return 2;
  if (colour < 8) return 2;
  if (colour < 16) return base == 30 ? 2 : 3;
  return 5 + digits(colour);
}

using Cell = TerminalScreen::Cell;

// ESC [ params m, with the fewest parameters that turn `from` into `to`. A mode that goes off
// needs a reset (0) and then everything that is on.
std::size_t sgr_bytes(const std::optional<Cell>& from, const Cell& to) {
  std::size_t params = 0;
  std::size_t count = 0;
  auto add = [&](std::size_t length) {
    params += length;
    ++count;
  };
  const bool reset = !from || (from->bold && !to.bold) || (from->blink && !to.blink) || (from->reverse && !to.reverse);
  if (reset && from) add(1);
  if (reset || from->fg != to.fg) add(colour_param(to.fg, 30));
  if (reset || from->bg != to.bg) add(colour_param(to.bg, 40));
  if (to.bold && (reset || !from->bold)) add(1);
  if (to.blink && (reset || !from->blink)) add(1);
  if (to.reverse && (reset || !from->reverse)) add(1);
  if (count == 0) return 0;
  return 3 + params + (count - 1);
}

bool same_look(const Cell& a, const Cell& b) {
  return a.fg == b.fg && a.bg == b.bg && a.bold == b.bold && a.blink == b.blink && a.reverse == b.reverse;
}

std::size_t utf8_bytes(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

}  // namespace

std::size_t redraw_floor(const TerminalScreen::Cells& before, const TerminalScreen::Cells& after, int cols) {
  std::size_t bytes = 0;
  std::optional<Cell> look;
  const int rows = static_cast<int>(after.size()) / cols;
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols; ++col) {
      const auto i = static_cast<std::size_t>(row * cols + col);
      if (before[i] == after[i]) continue;
      if (col == 0 || before[i - 1] == after[i - 1]) bytes += 4 + digits(row + 1) + digits(col + 1);  // ESC [ r ; c H
      if (!look || !same_look(*look, after[i])) bytes += sgr_bytes(look, after[i]);
      look = after[i];
      bytes += utf8_bytes(after[i].ch);
    }
  }
  return bytes;
}

}  // namespace zok::bench
