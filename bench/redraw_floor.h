#pragma once

#include <cstddef>
#include <optional>

#include "support/terminal_screen.h"

namespace zok::bench {

using test::TerminalScreen;

// Whether two cells look the same to the user: a blank shows only its background and
// reverse video, its foreground, bold and blink cannot be seen.
bool looks_same(const TerminalScreen::Cell& a, const TerminalScreen::Cell& b);

// The fewest bytes that take a terminal from one screen to the other: for each run of changed
// cells on a row, one cursor move (CSI row;col H), an SGR wherever the colours or modes change
// (only the parts that change, and for a blank only what it shows), and the characters in
// UTF-8. `pen` is what the terminal draws in before the first run; nothing is assumed when
// there is none.
std::size_t redraw_floor(const TerminalScreen::Cells& before, const TerminalScreen::Cells& after, int cols,
                         std::optional<TerminalScreen::Cell> pen = std::nullopt);

// The fewest bytes that draw a screen on a terminal just started (default blanks, nothing
// known of its attributes): redrawn cell by cell, or, where erasing fills the screen with the
// current background (`erase_fills`), cleared first in whichever background of its blanks
// leaves the least to redraw.
std::size_t first_frame_floor(const TerminalScreen::Cells& after, int cols, bool erase_fills);

}  // namespace zok::bench
