#pragma once

#include <cstdint>

#include "screen/panel.h"

namespace zok {

// Reads one line typed in the active window and converts it as "%d" (scan_decimal), the one
// format the program reads. Characters 32-126 are echoed at the window cursor, up to 159 of
// them; Backspace takes the last one back, Enter ends the line; every other key is ignored.
void win_scan(Panel& p, std::int16_t& value);

}  // namespace zok
