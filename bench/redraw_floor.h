#pragma once

#include <cstddef>
#include <string_view>

#include "support/terminal_screen.h"

namespace zok::bench {

using test::TerminalScreen;

// Whether two cells look the same to the user: a blank shows only its background and
// reverse video, its foreground, bold and blink cannot be seen.
bool looks_same(const TerminalScreen::Cell& a, const TerminalScreen::Cell& b);

// What the terminal type offers beyond cursor motion and SGR.
struct Offers {
  bool erase_fills;  // erasing fills with the current background (bce): ECH for a run of blanks
  bool repeats;      // REP, of any character
};

// Where the cursor stands, counted from 0.
struct Place {
  int row = 0;
  int col = 0;
};

// About the fewest bytes that take a terminal from one screen to the other, giving the writer
// every benefit of the doubt: for each stretch of changed cells the cheapest motion from where
// the cursor is (absolute, to a column, forward, line feeds, or the cells between written
// again as they stand, each at a byte), an SGR with only the parts that change (a blank takes
// the foreground of the character drawn after it, where that has its background), each run of one cell written out,
// repeated (REP) or erased (ECH) as the terminal allows, and the cursor after an erase as if it had moved on. `pen` is
// what the terminal draws in before. With `park`, the frame leaves a hidden cursor on the top row (where a shrinking
// window cannot slide the screen): a move there at the end, 3 bytes, unless it stands there.
std::size_t redraw_floor(const TerminalScreen::Cells& before, const TerminalScreen::Cells& after, int cols,
                         Offers offers, Place cursor, TerminalScreen::Cell pen, bool park);

// The same for a screen drawn on a terminal just started (default blanks, nothing known of
// its attributes, the cursor at home): redrawn as it stands, or, where erasing fills the
// screen with the current background, cleared first in whichever background of its blanks
// leaves the fewest bytes.
std::size_t first_frame_floor(const TerminalScreen::Cells& after, int cols, Offers offers, bool park);

// The bytes of the titles (OSC ... ST or BEL) among a program's output: a title is no part of
// a frame, and no floor counts it.
std::size_t title_bytes(std::string_view out);

}  // namespace zok::bench
