#pragma once

#include <termios.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/linux/terminal/frame_writer.h"
#include "pc/video.h"

namespace zok {

// Video memory shown on a terminal through its terminfo strings, from a given row of it on,
// in the middle of the terminal (its top row and left column there where the sizes match),
// the rest of the terminal the PC's black: each frame writes
// only the cells that changed since the last one, in the terminal's colours (or monochrome
// attributes), with the terminal cursor following the BIOS cursor, in one write (on a slow
// line, in pieces that the next frame may cut short).
class Renderer {
 public:
  // Takes the terminal that `out` writes to, of type `term`, in colour when `want_colour` and
  // the terminal has enough colours: its modes at once, its alternate screen with the first
  // frame; repeating what `repeats` allows where the type has a repeat sequence. The PC's
  // colours are the VGA's own where the terminal can show them by value, so that its palette
  // does not change them: in direct colour (a direct-colour entry, or `direct_colour`, as
  // COLORTERM says), else the nearest of 256 colours; else the terminal's 16 or 8. Null with
  // the reason when the terminal type is not known or cannot place the cursor.
  static std::unique_ptr<Renderer> open(std::FILE* out, const char* term, bool want_colour, bool direct_colour,
                                        Repeats repeats, std::string& error);
  // Back to the terminal's normal screen and modes.
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  bool colour() const { return colour_ != Colours::none; }
  // The terminal's size as last told, and a new one after a resize.
  int rows() const { return writer_.rows(); }
  int cols() const { return writer_.cols(); }
  void resize(int rows, int cols);

  // Writes what changed since the last frame, with row `first_row` of video memory on the
  // terminal's top row, then places or hides the cursor; or stops short once it has written
  // `most` bytes, and goes on with the next frame. Whether the frame was written whole.
  bool paint(const Video& video, int first_row, std::size_t most = std::numeric_limits<std::size_t>::max());
  // Shows only these lines of text at the top, in place of the screen.
  void notice(const std::vector<std::string>& lines);
  // The terminal was used by another program: the next frame redraws every cell.
  void repaint_all();
  // The terminal said where its cursor is: whether the next frame must redraw every cell.
  bool cursor_reported(const CursorReport& report) { return writer_.cursor_reported(report); }
  // No answer came within its bound: the same for an answer that shows the screen wrong.
  bool cursor_unanswered() { return writer_.cursor_unanswered(); }
  // Whether the terminal has yet to answer a question.
  bool question_open() const { return writer_.question_open(); }
  // How many bytes it has written so far.
  std::uint64_t bytes_written() const { return written_; }

  // Leaves the terminal in the colours of this cell, for text that another writer puts on it.
  void lend_colours(Cell cell);

  // The terminal's normal (cooked) modes for another program, and back to ours.
  void shell_mode();
  void program_mode();
  // Another program writes on the terminal, from its left column on (the shell's banner, the
  // shell): until program_mode the screen stands in the terminal's top-left corner, where
  // that text lines up with it, rather than in the middle.
  void lend_corner() { corner_ = true; }

  // Whether the terminal shows the former picture again when the panel leaves it (it has an
  // alternate screen). Where it cannot, the end clears the screen and puts the cursor home
  // (end_string) rather than leave the panel standing with the cursor on its last row.
  bool gives_picture_back() const;
  std::string end_string() const;

  // What gives the terminal back in a hurry, written as it stands (for a signal handler):
  // normal attributes, a visible cursor, the normal screen or the end string. And what takes
  // the alternate screen again, with the line-drawing set announced where it is used.
  std::string leave_string() const;
  std::string enter_string() const;

 private:
  enum class Colours { none, eight, sixteen, palette, direct };
  Renderer(int fd, FrameWriter writer, Colours colours, bool utf8);
  // The richest colours the terminal shows; for direct colour, its sequences become ours by value.
  static Colours choose_colours(Terminfo& ti, bool direct_colour);
  // Keeps the terminal's modes and puts it in the program's.
  void take_modes();
  Shown shown(Cell cell) const;
  // Writes what is waiting in one write.
  void flush();

  int fd_;
  FrameWriter writer_;
  Colours colour_;
  bool utf8_;
  std::array<Shown, 256> glyphs_{};  // each code's glyph
  bool has_modes_ = false;
  termios shell_modes_{};
  termios program_modes_{};
  std::string out_;       // the start strings until the first frame takes them along
  bool started_ = false;  // something has been written
  std::uint64_t written_ = 0;
  // Which cells of video memory the terminal shows: from a row on, so many rows and columns,
  // from (top, left) of the terminal on.
  struct Source {
    int first_row = -1;
    int rows = 0;
    int cols = 0;
    int top = 0;
    int left = 0;
    friend bool operator==(const Source&, const Source&) = default;
  };
  Source source_;
  bool corner_ = false;
  std::vector<Cell> painted_;  // those cells as the last frame had them
  std::vector<Shown> want_;    // and as the writer takes them
};

}  // namespace zok
