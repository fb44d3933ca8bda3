#pragma once

#include <cstddef>

#include "support/terminal_screen.h"

namespace zok::bench {

using test::TerminalScreen;

// The fewest bytes that take a terminal from one screen to the other: for each run of changed
// cells on a row, one cursor move (CSI row;col H), an SGR wherever the colours or modes change
// (only the parts that change), and the characters in UTF-8. Nothing is assumed about the
// terminal's colours before the first run.
std::size_t redraw_floor(const TerminalScreen::Cells& before, const TerminalScreen::Cells& after, int cols);

}  // namespace zok::bench
