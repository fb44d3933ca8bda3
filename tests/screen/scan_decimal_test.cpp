// The "%d" conversion on its own: what the prompt cannot show, the 16-bit value stored and
// whether a line counts as a number at all.
#include <gtest/gtest.h>

#include "screen/scan_decimal.h"

namespace zok {
namespace {

TEST(ScanDecimal, StoresTheLow16BitsOfTheSaturated32BitNumber) {
  struct Case {
    std::string_view line;
    std::int16_t value;
  };
  const Case cases[] = {
      {"0", 0},
      {"-1", -1},
      {"32767", 32767},
      {"32768", -32768},
      {"65536", 0},
      {"\t\n 12", 12},
      {"007x", 7},
      {"-32769", 32767},
      {"4294967295", -1},  // 0xFFFFFFFF
      {"-4294967295", 1},
      {"4294967296", -1},             // saturated to 0x7FFFFFFF
      {"-4294967296", 0},             // saturated to 0x80000000
      {"2147483648", 0},              // below 2^32: no saturation, 0x80000000
      {"184467440737095516160", -1},  // far beyond 64 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::int16_t value = 1234;
    EXPECT_TRUE(scan_decimal(c.line, value));
    EXPECT_EQ(value, c.value);
  }
}

TEST(ScanDecimal, NoDigitLeavesTheValueAlone) {
  for (std::string_view line : {"", "   ", "-", "+", "+-1", "- 1", "abc", "x12"}) {
    SCOPED_TRACE(line);
    std::int16_t value = 1234;
    EXPECT_FALSE(scan_decimal(line, value));
    EXPECT_EQ(value, 1234);
  }
}

}  // namespace
}  // namespace zok
