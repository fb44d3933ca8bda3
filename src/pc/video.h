#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zok {

// One character cell of the text screen: a code page 437 character and its attribute.
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(Cell, Cell) = default;
};

// The BIOS cursor shape: start and end scan line. A start line with bit 4 or 5 set hides it.
struct CursorShape {
  std::uint8_t start = 6;
  std::uint8_t end = 7;
  friend bool operator==(CursorShape, CursorShape) = default;
  bool hidden() const { return (start & 0x30) != 0; }
};

// Text video memory and the BIOS cursor, as the display adapter and the video BIOS keep them.
// Its size and kind (colour or monochrome) are fixed when the PC starts.
class Video {
 public:
  Video(int rows, int cols, bool colour);

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  bool colour() const { return colour_; }

  bool on_screen(int row, int col) const { return row >= 0 && row < rows_ && col >= 0 && col < cols_; }
  // A cell off the screen reads as blank and takes no writes.
  Cell at(int row, int col) const;
  void put(int row, int col, Cell cell);
  // Every cell, row by row.
  std::span<const Cell> cells() const { return cells_; }

  int cursor_row() const { return cursor_row_; }
  int cursor_col() const { return cursor_col_; }
  void set_cursor(int row, int col) {
    cursor_row_ = row;
    cursor_col_ = col;
  }
  CursorShape cursor_shape() const { return shape_; }
  void set_cursor_shape(CursorShape shape) { shape_ = shape; }

 private:
  int rows_;
  int cols_;
  bool colour_;
  std::vector<Cell> cells_;
  int cursor_row_ = 0;
  int cursor_col_ = 0;
  CursorShape shape_;
};

}  // namespace zok
