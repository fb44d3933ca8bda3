#pragma once

#include <cstdint>
#include <string>

namespace zok {

// A byte of a printer command as a person reads it: the control characters by their ASCII
// names (ESC, SI), SP for the blank, other characters as themselves, DEL, and bytes past it as
// their decimal value.
std::string byte_mnemonic(std::uint8_t byte);

}  // namespace zok
