#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/screen_picture.h"

namespace zok::test {

// Writes the picture as a PNG of 16 palette colours, the PC's. The file holds nothing but the
// picture (no time, no name of a program or machine), so the same picture gives the same bytes.
// Throws std::runtime_error where it cannot be written.
void write_png(const std::string& path, const Picture& picture);

// A picture as red, green and blue bytes, pixel by pixel and row by row.
struct RgbPicture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  friend bool operator==(const RgbPicture&, const RgbPicture&) = default;
};
RgbPicture rgb_of(const Picture& picture);
// Reads any PNG; throws std::runtime_error where it cannot.
RgbPicture read_png(const std::string& path);

}  // namespace zok::test
