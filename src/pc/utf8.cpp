/*
 * Converts between code points and UTF-8 bytes. The encoder picks the length from the size of the
 * code point and does not check it; the decoder takes the length from the lead byte, then tests
 * each following byte before adding its six bits.
 */
#include "pc/utf8.h"

#include <cstdint>

namespace zok {

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // U+00E9 becomes 0xC3 0xA9: its top bits 0x03 go into the lead byte, its low six bits 0x29
    // into the second.
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string utf8(char32_t c) {
  std::string out;
  append_utf8(out, c);
  return out;
}

namespace {
// The length of the character that a lead byte starts, 0 if it cannot start one.
std::size_t length_from(std::uint8_t lead) {
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 only code points past
  // U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The range the second byte must lie in, which leaves out overlong forms, surrogates and
// code points beyond U+10FFFF.
bool second_byte_valid(std::uint8_t lead, std::uint8_t b) {
  if (lead == 0xE0) return b >= 0xA0 && b <= 0xBF;
  if (lead == 0xED) return b >= 0x80 && b <= 0x9F;
  if (lead == 0xF0) return b >= 0x90 && b <= 0xBF;
  if (lead == 0xF4) return b >= 0x80 && b <= 0x8F;
  return b >= 0x80 && b <= 0xBF;
}
}  // namespace

Utf8Char read_utf8(std::string_view bytes) {
  if (bytes.empty()) return {Utf8Char::Form::cut_short, 0, 0};
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  const std::size_t n = length_from(lead);
  if (n == 0) return {Utf8Char::Form::not_utf8, 1, 0};
  // Keeps the payload bits of the lead byte: the mask is 0x1F for two bytes, 0x0F for three, 0x07
  // for four.
  char32_t c = n == 1 ? lead : lead & (0xFF >> (n + 1));
  for (std::size_t i = 1; i < n; ++i) {
    if (i >= bytes.size()) return {Utf8Char::Form::cut_short, bytes.size(), 0};
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    // The offending byte is not counted, since it may start a character itself: 0xC3 0x41 gives
    // length 1.
    if (!(i == 1 ? second_byte_valid(lead, b) : (b & 0xC0) == 0x80)) return {Utf8Char::Form::not_utf8, i, 0};
    c = c << 6 | (b & 0x3F);
  }
  return {Utf8Char::Form::whole, n, c};
}

}  // namespace zok
