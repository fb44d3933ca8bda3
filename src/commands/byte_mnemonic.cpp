/*
 * Names a byte by testing ranges in order, so that what reaches the last line is a printable ASCII
 * character.
 */
#include "commands/byte_mnemonic.h"

#include <string_view>

namespace zok {

namespace {
// Indexed by the byte itself, so the order and the count of 32 matter: 27 gives ESC.
constexpr std::string_view control_names[] = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT", "LF",  "VT",  "FF", "CR", "SO", "SI",
    "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM", "SUB", "ESC", "FS", "GS", "RS", "US"};
}  // namespace

std::string byte_mnemonic(std::uint8_t byte) {
  if (byte < 32) return std::string(control_names[byte]);
  if (byte == ' ') return "SP";
  if (byte >= 127) return byte == 127 ? "DEL" : std::to_string(byte);
  return std::string(1, static_cast<char>(byte));
}

}  // namespace zok
