// libFuzzer target for the "%d" conversion of the numeric prompts: every line converts as a
// plain reading of the rule says (blanks, a sign, digits as a 32-bit unsigned number that
// saturates at 2^32, the low 16 bits kept), and a line without digits leaves the value alone.

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "screen/scan_decimal.h"

namespace {

// The conversion worked out another way: the digit string read whole, its value compared.
bool expected(std::string_view line, std::int16_t& value) {
  const auto start = line.find_first_not_of(" \t\n\v\f\r");
  if (start == std::string_view::npos) return false;
  line.remove_prefix(start);
  const bool negative = line.front() == '-';
  if (line.front() == '-' || line.front() == '+') line.remove_prefix(1);
  const std::string_view digits = line.substr(0, line.find_first_not_of("0123456789"));
  if (digits.empty()) return false;
  const std::string_view significant = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
  constexpr std::uint64_t two_to_32 = std::uint64_t{1} << 32;
  std::uint64_t number = 0;
  bool huge = significant.size() > 10;
  if (!huge) {
    std::from_chars(significant.data(), significant.data() + significant.size(), number);
    huge = number >= two_to_32;
  }
  std::uint32_t word = 0;
  if (huge) {
    word = negative ? 0x80000000u : 0x7FFFFFFFu;
  } else {
    word = static_cast<std::uint32_t>(negative ? two_to_32 - number : number);
  }
  value = static_cast<std::int16_t>(static_cast<std::uint16_t>(word));
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  constexpr std::int16_t untouched = 0x5A5A;
  std::int16_t got = untouched;
  std::int16_t want = untouched;
  const bool converted = zok::scan_decimal(line, got);
  if (converted != expected(line, want) || got != want) std::abort();
  return 0;
}
