/*
 * Turns typed text into a 16-bit number in one pass over the line: blanks, sign, digits, then
 * saturation, negation and the cut to 16 bits.
 */
#include "screen/scan_decimal.h"

#include <algorithm>

namespace zok {

namespace {
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool scan_decimal(std::string_view line, std::int16_t& value) {
  std::size_t i = 0;
  while (i < line.size() && is_space(line[i])) ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
  if (i == line.size() || !is_digit(line[i])) return false;

  constexpr std::uint64_t overflow = std::uint64_t{1} << 32;
  // Clamped after each digit, it stays far below 2^64, so a line of any length cannot wrap it.
  std::uint64_t number = 0;
  for (; i < line.size() && is_digit(line[i]); ++i)
    number = std::min(number * 10 + static_cast<std::uint64_t>(line[i] - '0'), overflow);
  std::uint32_t result = 0;
  if (number == overflow) {
    result = negative ? 0x80000000u : 0x7FFFFFFFu;
  } else {
    result = static_cast<std::uint32_t>(number);
    if (negative) result = 0u - result;
  }
  // 65535 is stored as -1, 65536 as 0.
  value = static_cast<std::int16_t>(result & 0xFFFFu);
  return true;
}

}  // namespace zok
