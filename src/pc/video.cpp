/*
 * Stores the screen row by row in one vector, so that on 80 columns row 1, column 2 is cell 82;
 * both accessors check the position before they index.
 */
#include "pc/video.h"

namespace zok {

Video::Video(int rows, int cols, bool colour)
    : rows_(rows), cols_(cols), colour_(colour), cells_(static_cast<std::size_t>(rows) * cols) {}

Cell Video::at(int row, int col) const {
  if (!on_screen(row, col)) return Cell{};
  return cells_[static_cast<std::size_t>(row) * cols_ + col];
}

void Video::put(int row, int col, Cell cell) {
  if (on_screen(row, col)) cells_[static_cast<std::size_t>(row) * cols_ + col] = cell;
}

}  // namespace zok
