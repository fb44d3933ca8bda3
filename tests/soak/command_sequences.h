#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zok::test {

// Whether the bytes are exactly one printer command of the program's menus and prompts (a
// prompt's value byte may be anything).
bool is_command(std::span<const std::uint8_t> bytes);

// How many bytes from the start make up whole commands, one after another: the printer got
// nothing but whole commands when this is the size of what it got.
std::size_t whole_commands_prefix(std::span<const std::uint8_t> bytes);

}  // namespace zok::test
