#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace zok::test {

// A terminal emulator (libvterm) fed with what a program writes: the screen the user would
// see, and the answers a terminal gives to the program's queries.
class TerminalScreen {
 public:
  // A cell as shown. A colour is -1 for the terminal's default, else as named_colour() names
  // it; and as the program gave it, by index or by value.
  struct Cell {
    char32_t ch;
    int fg, bg;
    bool bold, blink, reverse;
    int fg_given = -1, bg_given = -1;
    friend bool operator==(const Cell&, const Cell&) = default;
  };
  // A colour given by value: 0x1000000 + red, green and blue.
  static constexpr int by_value = 0x1000000;
  // One of the PC's sixteen colours given by its VGA value, or as the nearest of 256 colours,
  // reads as the terminal's own of that name would: its number in ANSI order (red 1, blue 4,
  // the bright ones 8 more). Any other colour reads as given.
  static int named_colour(int given);
  using Cells = std::vector<Cell>;  // row by row

  TerminalScreen(int rows, int cols, std::function<void(std::string_view)> answer = {});
  ~TerminalScreen();
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  void feed(std::string_view bytes);
  // A new size, as xterm and st take it: where the cursor would fall below the last row, the
  // screen slides up to keep it inside, and the rows slid off (the former screen's too, under
  // the alternate one) are lost. Returns how many.
  int resize(int rows, int cols);
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  Cells cells() const;
  Cell at(int row, int col) const;
  // One row's characters, in UTF-8.
  std::string text(int row) const;
  bool contains(std::string_view text) const;
  bool alternate_screen() const { return alternate_; }
  bool cursor_visible() const { return cursor_visible_; }
  // The window title the program set last (OSC 0 or 2).
  const std::string& title() const { return title_; }
  int cursor_row() const;
  int cursor_col() const;
  // What the next character written would be drawn in (its character a blank).
  Cell pen() const;

 private:
  int rows_, cols_;
  VTerm* vt_;
  VTermScreen* screen_;
  std::function<void(std::string_view)> answer_;
  bool alternate_ = false;
  bool cursor_visible_ = true;
  std::string title_;
};

}  // namespace zok::test
