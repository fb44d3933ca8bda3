#pragma once

#include <cstdint>
#include <string_view>

#include "screen/panel.h"

namespace zok {

// Converts a line as "%d" does: leading white space, an optional sign, then decimal digits up
// to the first other character. The digits count as a 32-bit unsigned number: once it reaches
// 2^32 it saturates at 2147483647 (-2147483648 with a minus sign), below that a minus sign
// negates it in 32 bits. The low 16 bits go to value. Returns false, value untouched, when no
// digit follows the sign.
bool scan_decimal(std::string_view line, std::int16_t& value);

// Reads one line typed in the active window and converts it as "%d" (scan_decimal), the one
// format the program reads. Characters 32-126 are echoed at the window cursor, up to 159 of
// them; Backspace takes the last one back, Enter ends the line; every other key is ignored.
void win_scan(Panel& p, std::int16_t& value);

}  // namespace zok
