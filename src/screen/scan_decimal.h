#pragma once

#include <cstdint>
#include <string_view>

namespace zok {

// Converts a line as "%d" does: leading white space, an optional sign, then decimal digits up
// to the first other character. The digits count as a 32-bit unsigned number: once it reaches
// 2^32 it saturates at 2147483647 (-2147483648 with a minus sign), below that a minus sign
// negates it in 32 bits. The low 16 bits go to value. Returns false, value untouched, when no
// digit follows the sign.
bool scan_decimal(std::string_view line, std::int16_t& value);

}  // namespace zok
