#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/video.h"

namespace zok {

// Video memory shown on a terminal through ncursesw, from a given row of it on the terminal's
// top row and its column 0 on the terminal's left column: each frame hands curses only the cells that changed since the last one, in colour pairs
// (or monochrome attributes), with the terminal cursor following the BIOS cursor.
class Renderer {
 public:
  // Starts curses on the terminal that `out` writes to, of type `term`, in colour when
  // `want_colour` and the terminal has enough colours. Null with the reason when the
  // terminal type is not known.
  static std::unique_ptr<Renderer> open(std::FILE* out, std::FILE* in, const char* term,
                                        bool want_colour, std::string& error);
  // Ends curses: back to the terminal's normal screen and modes.
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  bool colour() const { return colour_ != Colours::none; }
  // The terminal's size as curses knows it, and a new one after a resize.
  int rows() const;
  int cols() const;
  void resize(int rows, int cols);

  // Writes what changed since the last frame, with row `first_row` of video memory on the
  // terminal's top row, then places or hides the cursor.
  void paint(const Video& video, int first_row);
  // Shows only these lines of text at the top, in place of the screen.
  void notice(const std::vector<std::string>& lines);
  // The terminal was used by another program: the next frame redraws every cell.
  void repaint_all();

  // Leaves the terminal in the colours of this cell, for text that another writer puts on it.
  void lend_colours(Cell cell);

  // The terminal's normal (cooked) modes for another program, and back to ours.
  void shell_mode();
  void program_mode();

  // Whether the terminal shows the former picture again when the panel leaves it (it has an
  // alternate screen). Where it cannot, the end clears the screen and puts the cursor home
  // (end_string) rather than leave the panel standing with the cursor on its last row.
  bool gives_picture_back() const;
  std::string end_string() const;

  // What gives the terminal back in a hurry, written as it stands (for a signal handler):
  // normal attributes, a visible cursor, the normal screen or the end string. And what takes
  // the alternate screen again.
  std::string leave_string() const;
  std::string enter_string() const;

 private:
  enum class Colours { none, eight, sixteen };
  struct Curses;
  explicit Renderer(std::unique_ptr<Curses> curses);
  // A cell's attribute as curses attributes and a colour pair.
  struct Look {
    unsigned attrs = 0;
    short pair = 0;
  };
  Look look(Cell cell) const;
  void draw(int row, int col, Cell cell);
  void show_cursor(bool visible);

  std::unique_ptr<Curses> curses_;
  Colours colour_ = Colours::none;
  bool utf8_ = false;
  std::vector<Cell> shown_;  // what the terminal shows of video memory
  int shown_cols_ = 0;
  bool stale_ = true;        // shown_ says nothing: hand every cell
  int cursor_ = -1;          // the terminal cursor's visibility as last set; -1 not known
};

}  // namespace zok
