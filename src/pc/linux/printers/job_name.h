#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zok {

// A print job's name that says which command it carries, written as the printer's manual
// writes commands: "zokprint ESC x 1", "zokprint ESC 0", "zokprint BEL".
std::string job_name(std::span<const std::uint8_t> bytes);

}  // namespace zok
