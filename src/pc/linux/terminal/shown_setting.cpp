#include "pc/linux/terminal/shown_setting.h"

#include <cstdint>

#include "pc/utf8.h"

namespace zok {

namespace {
constexpr std::size_t shown_characters = 200;

void append_escaped(std::string& out, std::string_view bytes) {
  static constexpr char hex[] = "0123456789abcdef";
  for (char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    out += "\\x";
    out += hex[b >> 4];
    out += hex[b & 0xF];
  }
}
}  // namespace

std::string shown_setting(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  for (std::size_t characters = 0; i < text.size() && characters < shown_characters; ++characters) {
    const Utf8Char c = read_utf8(text.substr(i));
    const bool whole = c.form == Utf8Char::Form::whole;
    const char32_t code_point = c.code_point;
    const std::string_view sequence = text.substr(i, whole ? c.length : 1);
    if (!whole || code_point < 0x20 || (code_point >= 0x7F && code_point < 0xA0)) {
      append_escaped(out, sequence);
    } else if (code_point == '\\') {
      out += "\\\\";
    } else {
      out += sequence;
    }
    i += sequence.size();
  }
  if (i < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

}  // namespace zok
