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
  // A cell as shown; a colour of -1 is the terminal's default.
  struct Cell {
    char32_t ch;
    int fg, bg;
    bool bold, blink, reverse;
    friend bool operator==(const Cell&, const Cell&) = default;
  };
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
