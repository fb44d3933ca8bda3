#include "pc/keys.h"

#include <string_view>

namespace zok::key {

namespace {
// Each row of the US layout with the scan code of its first key; unshifted and shifted.
struct KeyRow {
  std::uint8_t first_scan;
  std::string_view plain;
  std::string_view shifted;
};
constexpr KeyRow rows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};
}  // namespace

std::uint8_t scan_of(std::uint8_t ch) {
  if (ch == ' ') return 0x39;
  for (const KeyRow& row : rows) {
    for (std::size_t i = 0; i < row.plain.size(); ++i) {
      if (row.plain[i] == static_cast<char>(ch) || row.shifted[i] == static_cast<char>(ch)) {
        return static_cast<std::uint8_t>(row.first_scan + i);
      }
    }
  }
  return 0;
}

std::uint16_t for_char(std::uint8_t ch) {
  switch (ch) {
    case 0x1B: return esc;
    case 0x0D: return enter;
    case 0x08: return backspace;
    case 0x09: return tab;
    default: break;
  }
  // Ctrl with a letter gives the letter's position in the alphabet on the letter's key.
  if (ch >= 1 && ch <= 26)
    return static_cast<std::uint16_t>(scan_of(static_cast<std::uint8_t>('a' + ch - 1)) << 8 | ch);
  return static_cast<std::uint16_t>(scan_of(ch) << 8 | ch);
}

}  // namespace zok::key
