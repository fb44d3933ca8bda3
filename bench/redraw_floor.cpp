#include "bench/redraw_floor.h"

#include <algorithm>
#include <set>
#include <string>
#include <string_view>

namespace zok::bench {

namespace {

std::size_t digits(int n) { return std::to_string(n).size(); }

// The parameter that sets a colour as given: 30-37 and 90-97 for the 16 colours, 38;5;n
// beyond them, 38;2;r;g;b by value, 39 for the default; the background the same from 40, 100
// and 48.
std::size_t colour_param(int colour, int base) {
  if (colour < 0) return 2;
  if (colour < 8) return 2;
  if (colour < 16) return base == 30 ? 2 : 3;
  if (colour < TerminalScreen::by_value) return 5 + digits(colour);
  const int rgb = colour - TerminalScreen::by_value;
  return 7 + digits(rgb >> 16) + digits(rgb >> 8 & 0xFF) + digits(rgb & 0xFF);
}

using Cell = TerminalScreen::Cell;

bool blank(const Cell& c) { return c.ch == U' ' && !c.reverse; }

// ESC [ params m, with the fewest parameters that turn `from` into `to`. A mode that goes off
// needs a reset (0) and then everything that is on.
std::size_t sgr_bytes(const Cell& from, const Cell& to) {
  std::size_t params = 0;
  std::size_t count = 0;
  auto add = [&](std::size_t length) {
    params += length;
    ++count;
  };
  const bool reset = (from.bold && !to.bold) || (from.blink && !to.blink) || (from.reverse && !to.reverse);
  if (reset) add(1);
  if (reset || from.fg_given != to.fg_given) add(colour_param(to.fg_given, 30));
  if (reset || from.bg_given != to.bg_given) add(colour_param(to.bg_given, 40));
  if (to.bold && (reset || !from.bold)) add(1);
  if (to.blink && (reset || !from.blink)) add(1);
  if (to.reverse && (reset || !from.reverse)) add(1);
  if (count == 0) return 0;
  return 3 + params + (count - 1);
}

std::size_t utf8_bytes(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// CSI n X for the parameterised motions and erases.
std::size_t csi_n(int n) { return 3 + digits(n); }

// The cheapest way from `from` to (row, col).
std::size_t motion(Place from, int row, int col) {
  if (from.row == row && from.col == col) return 0;
  std::size_t best = row == 0 && col == 0 ? 3 : 4 + digits(row + 1) + digits(col + 1);  // ESC [ H, ESC [ r;c H
  auto along = [&](int from_col) -> std::size_t {
    if (from_col == col) return 0;
    std::size_t b = csi_n(col + 1);  // to the column
    if (col > from_col) b = std::min({b, csi_n(col - from_col), static_cast<std::size_t>(col - from_col)});
    if (col < from_col) b = std::min(b, 1 + (col == 0 ? 0 : std::min(csi_n(col), static_cast<std::size_t>(col))));
    return b;
  };
  if (row == from.row) best = std::min(best, along(from.col));
  if (row > from.row) best = std::min(best, static_cast<std::size_t>(std::min(row - from.row, 4)) + along(from.col));
  if (row < from.row) best = std::min(best, csi_n(from.row - row) + along(from.col));
  return best;
}

}  // namespace

bool looks_same(const Cell& a, const Cell& b) {
  if (a.ch != b.ch || a.bg != b.bg || a.reverse != b.reverse) return false;
  return blank(a) || (a.fg == b.fg && a.bold == b.bold && a.blink == b.blink);
}

std::size_t redraw_floor(const TerminalScreen::Cells& before, const TerminalScreen::Cells& after, int cols,
                         Offers offers, Place cursor, Cell pen, bool park) {
  std::size_t bytes = 0;
  const int rows = static_cast<int>(after.size()) / cols;
  auto at = [&](int row, int col) { return static_cast<std::size_t>(row * cols + col); };
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols;) {
      if (looks_same(before[at(row, col)], after[at(row, col)])) {
        ++col;
        continue;
      }
      bytes += motion(cursor, row, col);
      // A run of one cell, all of it changed.
      const Cell& first = after[at(row, col)];
      int end = col + 1;
      while (end < cols && !looks_same(before[at(row, end)], after[at(row, end)]) &&
             looks_same(after[at(row, end)], first))
        ++end;
      Cell want = first;
      if (blank(want)) {
        // What a blank does not show is what the next character wants, where it has the
        // blank's background, else what the pen has.
        int next = end;
        while (next < cols && looks_same(before[at(row, next)], after[at(row, next)])) ++next;
        const Cell* ahead = next < cols ? &after[at(row, next)] : nullptr;
        const Cell& from = ahead && !blank(*ahead) && ahead->bg == want.bg && !ahead->reverse ? *ahead : pen;
        want.fg = from.fg;
        want.fg_given = from.fg_given;
        want.bold = from.bold;
        want.blink = from.blink;
      }
      bytes += sgr_bytes(pen, want);
      pen = want;
      const int n = end - col;
      const std::size_t glyph = utf8_bytes(want.ch);
      std::size_t write = n * glyph;
      if (offers.repeats && n > 1) write = std::min(write, glyph + csi_n(n - 1));
      if (offers.erase_fills && blank(want)) write = std::min(write, csi_n(n));
      bytes += write;
      cursor = Place{row, end};
      col = end;
    }
  }
  if (park && cursor.row != 0) bytes += 3;  // ESC [ H, or ESC [ A from the row below
  return bytes;
}

std::size_t first_frame_floor(const TerminalScreen::Cells& after, int cols, Offers offers, bool park) {
  const Cell unknown{U' ', -1, -1, false, false, false};
  const TerminalScreen::Cells start(after.size(), unknown);
  std::size_t best = redraw_floor(start, after, cols, offers, Place{}, unknown, park);
  if (!offers.erase_fills) return best;
  std::set<std::pair<int, int>> backgrounds;  // as seen, and as given
  for (const Cell& c : after)
    if (blank(c)) backgrounds.emplace(c.bg, c.bg_given);
  for (const auto& [bg, given] : backgrounds) {
    const Cell erased{U' ', -1, bg, false, false, false, -1, given};
    // ESC [ bg m, then ESC [ H ESC [ 2 J.
    const std::size_t erase = 3 + colour_param(given, 40) + 7;
    best = std::min(best, erase + redraw_floor(TerminalScreen::Cells(after.size(), erased), after, cols, offers,
                                               Place{}, erased, park));
  }
  return best;
}

std::size_t title_bytes(std::string_view out) {
  std::size_t bytes = 0;
  for (std::size_t at = out.find("\x1b]"); at != std::string_view::npos; at = out.find("\x1b]", at + 1)) {
    const std::size_t st = out.find("\x1b\\", at);
    const std::size_t bel = out.find('\a', at);
    const std::size_t end =
        std::min(st == std::string_view::npos ? st : st + 2, bel == std::string_view::npos ? bel : bel + 1);
    if (end == std::string_view::npos) break;
    bytes += end - at;
  }
  return bytes;
}

}  // namespace zok::bench
