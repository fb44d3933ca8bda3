#include "pc/linux/printers/job_name.h"

#include <string_view>

namespace zok {

namespace {
// ASCII's names of the control codes 0-31.
constexpr std::string_view control_names[32] = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT", "LF",  "VT",  "FF", "CR", "SO", "SI",
    "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM", "SUB", "ESC", "FS", "GS", "RS", "US",
};
constexpr std::uint8_t esc = 27;
}  // namespace

// A control code is named where it is a command itself (first, or ESC anywhere); every
// other byte is a parameter: its character when it shows as one, else its value, as the
// Epson manuals write "ESC x n".
std::string job_name(std::span<const std::uint8_t> bytes) {
  std::string name = "zokprint";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t b = bytes[i];
    name += ' ';
    if (b < 32 && (i == 0 || b == esc)) {
      name += control_names[b];
    } else if (b > 32 && b < 127) {
      name += static_cast<char>(b);
    } else {
      name += std::to_string(b);
    }
  }
  return name;
}

}  // namespace zok
