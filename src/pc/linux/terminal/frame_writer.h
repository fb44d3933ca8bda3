#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pc/linux/terminal/key_decoder.h"
#include "pc/linux/terminal/terminfo.h"

namespace zok {

// How a cell is drawn: colour numbers of the terminal (-1 its default colour), bold, blink
// and reverse video.
struct Look {
  std::int32_t fg = -1;
  std::int32_t bg = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  friend bool operator==(const Look&, const Look&) = default;
};

// A cell as the terminal shows it: a character (with UTF-8) or a byte (without; of the
// line-drawing set when `line`), drawn in a look.
struct Shown {
  char32_t ch = U' ';
  bool line = false;
  Look look;
  friend bool operator==(const Shown&, const Shown&) = default;
};

// Which characters the terminal repeats with the repeat sequence its terminfo entry may have.
// tmux repeats ASCII characters alone and GNU screen none at all, whatever TERM says inside
// them. With all, a character beyond ASCII is repeated only where the terminal can be asked
// where its cursor is: the first such repeat asks, and an answer that shows the terminal did
// not repeat it, or none in time, ends every repeat, ASCII too (tmux reached over ssh, with
// TERM set as the outer terminal's; a terminal without REP).
enum class Repeats { none, ascii, all };

// Where the cursor goes at the end of a frame, and whether it is seen; and the look of the
// cell it stands on, whose foreground many terminals draw the cursor in (as the PC does),
// even on a blank.
struct CursorPlace {
  bool visible = false;
  int row = 0;
  int col = 0;
  Look look;
  friend bool operator==(const CursorPlace&, const CursorPlace&) = default;
};

// Takes the terminal from what it shows to the next frame with the fewest bytes its terminfo
// strings allow: only the cells that differ, the cheapest cursor motion (absolute, relative,
// or the characters over cells that already show the right thing), one attribute change with
// only what changed, erase and repeat for runs of one cell. The frame fills a rectangle of the
// terminal, the view; the rest of the window is a border of one look, drawn when the whole
// terminal is. It keeps its own copy of the view, the attributes and the cursor the terminal
// was left in, and forgets them when another program had the terminal: its memory and its
// work go with the view, not with the window.
class FrameWriter {
 public:
  FrameWriter(Terminfo terminfo, bool utf8, Repeats repeats);

  const Terminfo& terminfo() const { return ti_; }
  // The terminal's size; the next frame draws every cell.
  void resize(int rows, int cols);
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  // The view: `rows` x `cols` cells from (top, left) of the terminal, inside it; and the look
  // of the border around it (a blank). A change draws every cell next.
  void place(int top, int left, int rows, int cols, const Look& border);
  // Nothing is known of the terminal any more.
  void forget();

  // Takes from a cell what the terminal would not show of it: a blank shows only its
  // background; only what the terminal can do.
  Shown strip_unseen(Shown s) const;
  // Whether the terminal still shows the last frame, whole, with the cursor so: nothing was
  // forgotten since.
  bool current(CursorPlace cursor) const { return known_ && whole_ && cursor == cursor_place_; }
  // Appends what makes the terminal show `want` (the view's cells, row by row, each as strip_unseen()
  // gives it) and the cursor as asked, at a place in the view. It stops at the first cell to
  // draw once it has appended `most` bytes, the terminal left showing what was drawn so far:
  // the next frame goes on from there, to whatever is wanted then. Whether the frame is whole.
  bool frame(std::span<const Shown> want, CursorPlace cursor, std::string& out,
             std::size_t most = std::numeric_limits<std::size_t>::max());
  // The terminal's answer to where its cursor was: whether every cell must be drawn again, as
  // it does not repeat what it was asked to.
  bool cursor_reported(const CursorReport& report);
  // No answer came in time: read as "not repeated", with the same result.
  bool cursor_unanswered();
  bool question_open() const { return asked_.has_value(); }
  // Appends a clear screen with only these lines at the top and no cursor; the next frame
  // draws every cell.
  void notice(const std::vector<std::string>& lines, std::string& out);
  // Appends what leaves the terminal drawing in `look` for text written by someone else; the
  // cursor moves with that text.
  void lend(const Look& look, std::string& out);

 private:
  // A space shows only its background. (Without UTF-8 a space may stand for a glyph the
  // terminal lacks, which keeps all of its cell's colours.)
  bool blank(const Shown& s) const { return utf8_ && s.ch == U' ' && !s.look.reverse; }
  // The parameterised strings, with their parameters filled in once: terminfo's own
  // filling parses the string each time, and a full repaint asks for hundreds.
  enum class Cap { cup, hpa, vpa, cuf, cub, cud, cuu, ech, setaf, setab };
  const std::string& fill_in(Cap cap, int p1, int p2 = 0) const;
  std::optional<std::string> try_fill_in(Cap cap, int p) const;  // none where the terminal lacks it
  // A cell of the view, by the view's row and column.
  std::size_t at(int row, int col) const { return static_cast<std::size_t>(row) * view_cols_ + col; }
  // The view's cell at the terminal's (row, col), if it is one.
  const Shown* shown_at(int row, int col) const;

  // The attributes and colours the terminal draws in, and its character set.
  struct Pen {
    bool known = false;
    Look look;
    int line_set = -1;  // the line-drawing set is on (1), off (0), not known (-1)
  };
  // The bytes that take the pen to `want` (for a blank, only what a blank shows of it):
  // what changes (plan_look), then how it is written (write_look).
  std::string look_change(const Pen& from, const Look& want, bool blank, Pen& to) const;
  // A change of the pen: whether it takes the reset, and each attribute or colour set after
  // it, as the terminal's own string and, where that is of the standard form, its parameters.
  struct Piece {
    std::string whole;
    std::optional<std::string> params;
  };
  struct LookChange {
    bool reset = false;
    std::array<Piece, 5> pieces;
    std::size_t count = 0;
  };
  LookChange plan_look(const Pen& from, const Look& want, bool blank, Pen& to) const;
  // The bytes of a change: the pieces joined into one sequence where they are all of the
  // standard form, the reset among them where it is too.
  std::string write_look(const LookChange& change, Pen& to) const;
  void set_look(const Look& want, bool blank, std::string& out);
  void set_line_set(const Shown& s, std::string& out);
  void put_glyph(const Shown& s, std::string& out) const;
  // The cheapest bytes that take the cursor to (row, col), the cells passed over written
  // again with `pen` where that leaves them as they are; `for_glyph`: a character is written
  // there next.
  std::string motion(int row, int col, bool for_glyph, const Pen& pen) const;
  void move(int row, int col, bool for_glyph, std::string& out);
  void moved(int row, int col);
  // The cheapest motion along a row, and between rows; none where the terminal has none.
  std::optional<std::string> horizontal(int row, int from, int to, const Pen& pen) const;
  std::optional<std::string> vertical(int from, int to) const;
  std::optional<std::string> reprint(int row, int from, int to, const Pen& pen) const;
  // Clears the screen in the background of `erase` where the terminal erases in the
  // background, else in its default colours.
  void clear_screen(const Look& erase, std::string& out);
  // After a clear in the background of `erased`: the border in its own look, where the
  // terminal can erase in it (bce); elsewhere it stays as erased, whose blanks would cost
  // bytes in proportion to the window.
  void draw_border(const Look& erased, std::string& out);
  // Every cell after nothing is known: cleared in the background that leaves the fewest bytes,
  // and drawn where that takes at most `most` bytes (else the rows are still to draw).
  void draw_all(std::span<const Shown> want, std::string& out, std::size_t most);
  // The backgrounds to try clearing in: the two that most of the frame's blanks have, and the
  // border's.
  std::vector<std::int32_t> clear_backgrounds(std::span<const Shown> want) const;
  // After a character in (row, col): where the cursor stands.
  void advance(int row, int col);
  // The row's cells that differ; false where it stopped short, `out` having come to `until` bytes.
  bool draw_row(std::span<const Shown> want, int row, std::string& out,
                std::size_t until = std::numeric_limits<std::size_t>::max());
  // A run of a row to draw: like cells from view column c up to end_c, `changed` of them not
  // shown yet, the next cell to change after the run at following_c, and the pen it is drawn
  // in (a blank run takes the look of the character after it, where it can).
  struct Run {
    int c, end_c, changed, following_c;
    Look pen_look;
    bool pen_blank;
  };
  Run run_at(std::span<const Shown> want, int view_row, int c) const;
  // Whether the row's cells still to draw all take the background of the cell beside them.
  bool recedes(std::span<const Shown> want, int view_row) const;
  // The run erased, where that is shorter than writing it; false where it is not.
  bool erase_run(const Run& run, const Shown& w, int view_row, std::string& out);
  // The run written as its first cell, then that cell repeated where that is shorter; the
  // column after what it wrote.
  int write_run(const Run& run, const Shown& w, int view_row, std::string& out);
  // Whether a run of this character may go out repeated.
  bool may_repeat(char32_t ch) const;
  // After the first repeat of a character beyond ASCII: where is the cursor now? Not on the top row, where the answer
  // reads as a function key.
  void ask_after_repeat(std::string& out);
  // The hidden cursor to the top row: xterm and st slide the screen up, and the user's former
  // screen with it, when they shrink with the cursor below their new last row.
  void park(std::string& out);
  // The blank under a visible cursor written again in its cell's whole look, where it is not.
  void light_cursor_cell(std::span<const Shown> want, const CursorPlace& cursor, std::string& out);

  Terminfo ti_;
  bool utf8_;
  // By string and parameters; shared with the copies that try out a full repaint.
  std::shared_ptr<std::unordered_map<std::uint64_t, std::string>> filled_ =
      std::make_shared<std::unordered_map<std::uint64_t, std::string>>();
  // Each SGR string of the terminal in the standard form "ESC [ params m", or empty.
  std::string bold_params_, blink_params_, rev_params_;
  std::string sgr0_before_, sgr0_after_;  // around its standard reset, when it has one
  bool sgr0_standard_ = false;
  bool sgr0_ends_line_set_ = false;
  Repeats repeats_ = Repeats::none;  // with the standard form of the repeat sequence
  bool repeats_confirmed_ = false;
  std::optional<CursorReport> asked_;  // the answer that a repeat was done

  int rows_ = 0;  // the terminal's
  int cols_ = 0;
  int top_ = 0;  // the view's
  int left_ = 0;
  int view_rows_ = 0;
  int view_cols_ = 0;
  Look border_;
  std::vector<Shown> shown_;  // what the view shows, as strip_unseen() gives it
  bool known_ = false;        // shown_ holds the terminal's cells
  bool whole_ = true;         // the last frame was drawn to its end, the cursor placed
  Pen pen_;
  int row_ = -1;  // the cursor, -1 where not known
  int col_ = -1;
  bool wrap_pending_ = false;  // after the last column: the next character goes to the next row
  int cursor_visible_ = -1;
  CursorPlace cursor_place_;  // as the last frame asked
  // The blank last written in the whole look of the cell under the cursor, while it stays so.
  std::optional<std::pair<std::size_t, Look>> lit_;
};

}  // namespace zok
