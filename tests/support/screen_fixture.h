#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "pc/video.h"

namespace zok::test {

// A screen as text: rows top to bottom (inclusive), each cell's glyph in UTF-8, rows joined
// by line feeds, so that a failed comparison shows a readable diff.
std::string screen_text(const Video& video, int top, int bottom, int left = 0, int right = -1);

// The attributes of the same rows, one letter a cell, by the legend; '?' for an attribute
// the legend does not name.
using Legend = std::map<char, std::uint8_t>;
std::string screen_attrs(const Video& video, int top, int bottom, const Legend& legend);

// Fills the screen with a pattern of characters and attributes that no window draws, so that
// what a window gives back can be checked cell for cell.
void fill_pattern(Video& video);

// Every cell and the cursor.
struct Snapshot {
  std::string cells;
  int cursor_row, cursor_col;
  std::uint8_t shape_start, shape_end;
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};
Snapshot snapshot(const Video& video);

}  // namespace zok::test
