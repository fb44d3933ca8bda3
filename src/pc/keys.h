#pragma once

#include <cstdint>

namespace zok {

// PC keyboard codes as the BIOS keyboard service delivers them: scan code in the high byte,
// character in the low byte (0 for keys that yield no character).
namespace key {
inline constexpr std::uint16_t esc = 0x011B;
inline constexpr std::uint16_t enter = 0x1C0D;
inline constexpr std::uint16_t backspace = 0x0E08;
inline constexpr std::uint16_t tab = 0x0F09;
inline constexpr std::uint16_t home = 0x4700;
inline constexpr std::uint16_t up = 0x4800;
inline constexpr std::uint16_t pgup = 0x4900;
inline constexpr std::uint16_t left = 0x4B00;
inline constexpr std::uint16_t right = 0x4D00;
inline constexpr std::uint16_t end = 0x4F00;
inline constexpr std::uint16_t down = 0x5000;
inline constexpr std::uint16_t pgdn = 0x5100;
inline constexpr std::uint16_t ins = 0x5200;
inline constexpr std::uint16_t del = 0x5300;
inline constexpr std::uint16_t shift_tab = 0x0F00;
// F1-F10 are 0x3B00-0x4400; F11 and F12 sit apart.
inline constexpr std::uint16_t f1 = 0x3B00;
inline constexpr std::uint16_t f11 = 0x8500;
inline constexpr std::uint16_t f12 = 0x8600;
// Ctrl-Break while a program waits for a key.
inline constexpr std::uint16_t ctrl_break = 0x0000;

// The code that the US layout gives for a character typed on its own (with Shift where the
// character needs it, with Ctrl for the control characters 1-26). Characters that no key
// types directly (code page 437 above 127) come with scan code 0, as Alt with the keypad
// gives them.
std::uint16_t for_char(std::uint8_t ch);

// The scan code of the letter or digit key, for Alt with that key (character 0); 0 if none.
std::uint8_t scan_of(std::uint8_t ch);
}  // namespace key

}  // namespace zok
