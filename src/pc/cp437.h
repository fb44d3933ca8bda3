#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zok {

// The PC's character set: every code 0-255 as the glyph the display shows (the codes below
// 32 are glyphs in video memory, not controls; 0 shows blank).
char32_t cp437_to_unicode(std::uint8_t code);
// The code page 437 code of a character, if it has one.
std::optional<std::uint8_t> cp437_from_unicode(char32_t ch);
// A code's glyph as UTF-8.
std::string cp437_to_utf8(std::uint8_t code);

}  // namespace zok
