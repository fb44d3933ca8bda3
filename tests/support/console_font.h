#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zok::test {

// A Linux console font (PSF version 1 or 2, gzip-compressed as the consolefonts are or not):
// each glyph's rows of dots, and the Unicode characters the font's table gives each glyph.
struct ConsoleFont {
  int width = 0, height = 0;
  std::vector<std::vector<std::uint8_t>> glyphs;  // height rows of (width + 7) / 8 bytes, leftmost dot in bit 7
  std::vector<std::vector<char32_t>> unicode;     // per glyph; empty where the font has no table

  bool dot(std::size_t glyph, int x, int y) const;
};

// Reads a font file; throws std::runtime_error naming the file and what is wrong with it.
ConsoleFont read_console_font(const std::string& path);

}  // namespace zok::test
