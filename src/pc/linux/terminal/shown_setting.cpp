#include "pc/linux/terminal/shown_setting.h"

#include <cstdint>

#include "pc/utf8.h"

namespace zok {

namespace {
constexpr std::size_t shown_characters = 200;

// Unicode's format characters (general category Cf) and its line and paragraph separators
// (Zl, Zp), as of Unicode 15: they reorder the text around them (U+202E), hide in it
// (U+200B, U+FEFF) or break its line where no line ends.
struct Range {
  char32_t first, last;
};
constexpr Range unseen[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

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

// C0, DEL and C1 act on the terminal; the others act on how the text is shown.
bool escaped_when_shown(char32_t code_point) {
  if (code_point < 0x20 || (code_point >= 0x7F && code_point < 0xA0)) return true;
  for (const Range& range : unseen) {
    if (code_point >= range.first && code_point <= range.last) return true;
  }
  return false;
}

std::string shown_setting(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  for (std::size_t characters = 0; i < text.size() && characters < shown_characters; ++characters) {
    const Utf8Char c = read_utf8(text.substr(i));
    const bool whole = c.form == Utf8Char::Form::whole;
    const char32_t code_point = c.code_point;
    const std::string_view sequence = text.substr(i, whole ? c.length : 1);
    if (!whole || escaped_when_shown(code_point)) {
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
