/*
 * Reads a PSF console font, gzipped or plain, into glyph bitmaps and the Unicode characters each
 * glyph stands for. read_console_font loads the whole file, takes sizes and offsets from either a
 * PSF1 or a PSF2 header, checks them against the file's length, then copies the glyphs and walks
 * the Unicode table. The dot method later picks single pixels out of those bitmaps. Failures are
 * thrown as std::runtime_error with the path in the message.
 */
#include "support/console_font.h"

#include <zlib.h>

#include <memory>
#include <stdexcept>

#include "pc/utf8.h"

namespace zok::test {

namespace {

// The two layouts, from the kbd project's psf.h.
constexpr std::uint8_t psf1_magic[2] = {0x36, 0x04};
constexpr std::uint8_t psf1_mode_512 = 0x01;
constexpr std::uint8_t psf1_mode_has_table = 0x02;
constexpr std::uint8_t psf1_mode_has_sequences = 0x04;
constexpr char16_t psf1_separator = 0xFFFF;
constexpr char16_t psf1_sequence_start = 0xFFFE;

constexpr std::uint8_t psf2_magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr std::uint32_t psf2_has_table = 0x01;
// Neither 0xFF nor 0xFE occurs in UTF-8, so one byte is enough to tell these marks from a
// character.
constexpr std::uint8_t psf2_separator = 0xFF;
constexpr std::uint8_t psf2_sequence_start = 0xFE;

// The whole file, uncompressed (zlib reads a plain file as it is).
std::vector<std::uint8_t> read_all(const std::string& path) {
  // The unique_ptr closes the file on every way out, including the throw after a failed read.
  const std::unique_ptr<gzFile_s, int (*)(gzFile)> in(gzopen(path.c_str(), "rb"), gzclose);
  if (!in) throw std::runtime_error("cannot open the console font " + path);
  std::vector<std::uint8_t> bytes;
  std::uint8_t buf[16384];
  int n;
  while ((n = gzread(in.get(), buf, sizeof buf)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  if (n < 0) throw std::runtime_error("cannot read the console font " + path);
  return bytes;
}

// Little-endian, with no bounds check: the caller must know that at + 3 is inside b. The PSF2
// branch tests for 32 bytes first, and its last field starts at 28.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

}  // namespace

// Rows are padded to whole bytes and the leftmost pixel is the highest bit. With width 12, x = 9,
// y = 2: two bytes a row, byte 2 * 2 + 1 = 5, bit 7 - 1 = 6. The arguments are not range-checked.
bool ConsoleFont::dot(std::size_t glyph, int x, int y) const {
  const std::size_t row_bytes = static_cast<std::size_t>(width + 7) / 8;
  const std::uint8_t byte = glyphs[glyph][static_cast<std::size_t>(y) * row_bytes + static_cast<std::size_t>(x / 8)];
  return (byte >> (7 - x % 8) & 1) != 0;
}

ConsoleFont read_console_font(const std::string& path) {
  const std::vector<std::uint8_t> b = read_all(path);
  auto bad = [&](const std::string& why) { return std::runtime_error("the console font " + path + " " + why); };
  ConsoleFont font;
  std::size_t count, glyph_bytes, offset;
  bool has_table;
  const bool psf1 = b.size() >= 4 && b[0] == psf1_magic[0] && b[1] == psf1_magic[1];
  if (psf1) {
    font.width = 8;
    font.height = b[3];
    count = b[2] & psf1_mode_512 ? 512 : 256;
    // PSF1 glyphs are 8 pixels wide, one byte a row, so the height is also the glyph's size in
    // bytes.
    glyph_bytes = b[3];
    offset = 4;
    has_table = (b[2] & (psf1_mode_has_table | psf1_mode_has_sequences)) != 0;
  } else if (b.size() >= 32 && std::equal(psf2_magic, psf2_magic + 4, b.begin())) {
    offset = le32(b, 8);
    has_table = (le32(b, 12) & psf2_has_table) != 0;
    count = le32(b, 16);
    glyph_bytes = le32(b, 20);
    font.height = static_cast<int>(le32(b, 24));
    font.width = static_cast<int>(le32(b, 28));
    // A 12 by 24 glyph must take 24 * 2 = 48 bytes. A header value too big for int turns negative
    // and is refused here as well.
    if (font.width <= 0 || font.height <= 0 || font.width > 64 || font.height > 64 ||
        glyph_bytes != static_cast<std::size_t>(font.height * ((font.width + 7) / 8)))
      throw bad("has a glyph size that does not add up");
  } else {
    throw bad("is no PSF font");
  }
  // The zero height can only come from PSF1, as the other branch has already refused it.
  if (font.height == 0 || count == 0 || count > 65536 || b.size() < offset + count * glyph_bytes)
    throw bad("is cut short");
  for (std::size_t g = 0; g < count; ++g) {
    const auto start = b.begin() + static_cast<std::ptrdiff_t>(offset + g * glyph_bytes);
    font.glyphs.emplace_back(start, start + static_cast<std::ptrdiff_t>(glyph_bytes));
  }
  // One list per glyph even without a table, so unicode and glyphs share their indexes.
  font.unicode.resize(count);
  if (!has_table) return font;

  // Each glyph's characters, then sequences of combining characters (which a cell of one
  // character never needs), then the separator.
  std::size_t at = offset + count * glyph_bytes;
  for (std::size_t g = 0; g < count; ++g) {
    bool in_sequence = false;
    for (;;) {
      // PSF1 entries are two bytes each, so a single leftover byte counts as cut short.
      if (psf1 ? at + 2 > b.size() : at >= b.size()) throw bad("has a Unicode table that is cut short");
      char32_t c;
      if (psf1) {
        c = static_cast<char32_t>(b[at] | b[at + 1] << 8);
        at += 2;
        if (c == psf1_separator) break;
        if (c == psf1_sequence_start) {
          in_sequence = true;
          continue;
        }
      } else {
        if (b[at] == psf2_separator) {
          ++at;
          break;
        }
        if (b[at] == psf2_sequence_start) {
          ++at;
          in_sequence = true;
          continue;
        }
        const Utf8Char read = read_utf8({reinterpret_cast<const char*>(b.data()) + at, b.size() - at});
        if (read.form != Utf8Char::Form::whole) throw bad("has a Unicode table that is not UTF-8");
        c = read.code_point;
        at += read.length;
      }
      // Once a sequence starts, the rest of this glyph's entry is still decoded, to find the
      // separator, but not stored.
      if (!in_sequence) font.unicode[g].push_back(c);
    }
  }
  return font;
}

}  // namespace zok::test
