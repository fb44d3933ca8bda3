#include "pc/linux/terminal/shown_setting.h"

#include <cstdint>

namespace zok {

namespace {
constexpr std::size_t shown_characters = 200;

// The length of the well-formed UTF-8 sequence at the start of `text` (no overlong form, no
// surrogate, nothing past U+10FFFF), 0 when it is not one, and its code point.
std::size_t utf8_sequence(std::string_view text, char32_t& code_point) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  std::size_t length = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, minimum = 0x80, code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, minimum = 0x800, code_point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, minimum = 0x10000, code_point = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code_point = (code_point << 6) | (byte(i) & 0x3F);
  }
  if (code_point < minimum || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) return 0;
  return length;
}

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
    char32_t code_point = 0;
    const std::size_t length = utf8_sequence(text.substr(i), code_point);
    const std::string_view sequence = text.substr(i, length == 0 ? 1 : length);
    if (length == 0 || code_point < 0x20 || (code_point >= 0x7F && code_point < 0xA0)) {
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
