#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zok {

// UTF-8, the one encoder and decoder of the program and its tests.

// Appends the UTF-8 form of a code point (at most U+10FFFF).
void append_utf8(std::string& out, char32_t c);
std::string utf8(char32_t c);

// The UTF-8 character at the start of some bytes, read strictly: no overlong form, no
// surrogate, nothing past U+10FFFF.
struct Utf8Char {
  enum class Form {
    whole,      // length bytes are the character code_point
    cut_short,  // every byte there is (length) may start it, but it needs more
    not_utf8,   // the first length bytes (at least one) cannot begin a character
  };
  Form form;
  std::size_t length;
  char32_t code_point;  // whole only
};
Utf8Char read_utf8(std::string_view bytes);

}  // namespace zok
