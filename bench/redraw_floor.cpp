#include "bench/redraw_floor.h"

#include <set>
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

bool blank(const Cell& c) { return c.ch == U' ' && !c.reverse; }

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

std::size_t utf8_bytes(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

}  // namespace

bool looks_same(const Cell& a, const Cell& b) {
  if (a.ch != b.ch || a.bg != b.bg || a.reverse != b.reverse) return false;
  return blank(a) || (a.fg == b.fg && a.bold == b.bold && a.blink == b.blink);
}

std::size_t redraw_floor(const TerminalScreen::Cells& before, const TerminalScreen::Cells& after, int cols,
                         std::optional<Cell> pen) {
  std::size_t bytes = 0;
  const int rows = static_cast<int>(after.size()) / cols;
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols; ++col) {
      const auto i = static_cast<std::size_t>(row * cols + col);
      if (looks_same(before[i], after[i])) continue;
      if (col == 0 || looks_same(before[i - 1], after[i - 1]))
        bytes += 4 + digits(row + 1) + digits(col + 1);  // ESC [ r ; c H
      Cell want = after[i];
      if (blank(want) && pen) {
        // What a blank does not show stays as the pen has it.
        want.fg = pen->fg;
        want.bold = pen->bold;
        want.blink = pen->blink;
      }
      bytes += sgr_bytes(pen, want);
      pen = want;
      bytes += utf8_bytes(want.ch);
    }
  }
  return bytes;
}

std::size_t first_frame_floor(const TerminalScreen::Cells& after, int cols, bool erase_fills) {
  const TerminalScreen::Cells start(after.size(), Cell{U' ', -1, -1, false, false, false});
  std::size_t best = redraw_floor(start, after, cols);
  if (!erase_fills) return best;
  std::set<int> backgrounds;
  for (const Cell& c : after)
    if (blank(c)) backgrounds.insert(c.bg);
  for (int bg : backgrounds) {
    const Cell erased{U' ', -1, bg, false, false, false};
    // ESC [ bg m, then ESC [ 2 J.
    const std::size_t erase = 3 + colour_param(bg, 40) + 4;
    best = std::min(best, erase + redraw_floor(TerminalScreen::Cells(after.size(), erased), after, cols, erased));
  }
  return best;
}

}  // namespace zok::bench
