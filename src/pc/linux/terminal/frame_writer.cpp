#include "pc/linux/terminal/frame_writer.h"

#include <algorithm>
#include <array>
#include <optional>

#include "pc/utf8.h"

namespace zok {

namespace {

constexpr std::string_view csi = "\033[";

// The parameters of a string of the standard form ESC [ params m, which join with others
// into one sequence; nothing for any other form.
std::optional<std::string> sgr_params(const std::string& s) {
  if (s.size() < 3 || s.compare(0, 2, csi) != 0 || s.back() != 'm') return std::nullopt;
  std::string params = s.substr(2, s.size() - 3);
  if (params.find_first_not_of("0123456789;") != std::string::npos) return std::nullopt;
  return params;
}

std::size_t glyph_bytes(char32_t c, bool utf8) {
  if (!utf8 || c < 0x80) return 1;
  return c < 0x800 ? 2 : 3;
}

// A string said n times, for the one-step motions; nothing past a few steps.
std::optional<std::string> times(const std::string& step, int n) {
  if (step.empty() || n > 4) return std::nullopt;
  std::string out;
  for (int i = 0; i < n; ++i) out += step;
  return out;
}

void keep_shorter(std::optional<std::string>& best, std::optional<std::string> other) {
  if (other && (!best || other->size() < best->size())) best = std::move(other);
}

}  // namespace

FrameWriter::FrameWriter(Terminfo terminfo, bool utf8, Repeats repeats) : ti_(std::move(terminfo)), utf8_(utf8) {
  bold_params_ = sgr_params(ti_.bold).value_or("");
  blink_params_ = sgr_params(ti_.blink).value_or("");
  rev_params_ = sgr_params(ti_.rev).value_or("");
  for (std::string_view reset : {"\033[m", "\033[0m"}) {
    const std::size_t at = ti_.sgr0.find(reset);
    if (at == std::string::npos || sgr0_standard_) continue;
    sgr0_standard_ = true;
    sgr0_before_ = ti_.sgr0.substr(0, at);
    sgr0_after_ = ti_.sgr0.substr(at + reset.size());
  }
  sgr0_ends_line_set_ = !ti_.rmacs.empty() && ti_.sgr0.find(ti_.rmacs) != std::string::npos;
  if (!ti_.rep.empty() && Terminfo::with(ti_.rep, 'x', 5) == "x\033[4b") repeats_ = repeats;
  // The answer as the standard report: row and column from 1.
  const bool can_ask = !ti_.ask_cursor.empty() && ti_.cursor_answer == "\033[%i%d;%dR";
  if (repeats_ == Repeats::all && !can_ask) repeats_ = Repeats::ascii;
}

const std::string& FrameWriter::fill_in(Cap cap, int p1, int p2) const {
  // Parameters up to 2^24 (a window's rows and columns, a colour).
  const auto key = static_cast<std::uint64_t>(cap) << 48 | static_cast<std::uint64_t>(p1 & 0xFFFFFF) << 24 |
                   static_cast<std::uint64_t>(p2 & 0xFFFFFF);
  auto [at, made] = filled_->try_emplace(key);
  if (made) {
    const std::string* const strings[] = {&ti_.cup, &ti_.hpa, &ti_.vpa, &ti_.cuf,   &ti_.cub,
                                          &ti_.cud, &ti_.cuu, &ti_.ech, &ti_.setaf, &ti_.setab};
    at->second = Terminfo::with(*strings[static_cast<std::size_t>(cap)], p1, p2);
  }
  return at->second;
}

std::optional<std::string> FrameWriter::try_fill_in(Cap cap, int p) const {
  const std::string& s = fill_in(cap, p);
  if (s.empty()) return std::nullopt;
  return s;
}

void FrameWriter::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  // The view stays inside until it is placed again.
  if (top_ + view_rows_ > rows || left_ + view_cols_ > cols)
    place(0, 0, std::min(rows, view_rows_), std::min(cols, view_cols_), border_);
  known_ = false;
}

void FrameWriter::place(int top, int left, int rows, int cols, const Look& border) {
  if (top == top_ && left == left_ && rows == view_rows_ && cols == view_cols_ && border == border_) return;
  top_ = top;
  left_ = left;
  view_rows_ = rows;
  view_cols_ = cols;
  border_ = border;
  shown_.assign(static_cast<std::size_t>(rows) * cols, Shown{});
  lit_.reset();
  known_ = false;
}

const Shown* FrameWriter::shown_at(int row, int col) const {
  if (row < top_ || row >= top_ + view_rows_ || col < left_ || col >= left_ + view_cols_) return nullptr;
  return &shown_[at(row - top_, col - left_)];
}

void FrameWriter::forget() {
  known_ = false;
  lit_.reset();
  pen_ = Pen{};
  row_ = col_ = -1;
  wrap_pending_ = false;
  cursor_visible_ = -1;
}

Shown FrameWriter::strip_unseen(Shown s) const {
  if (ti_.bold.empty()) s.look.bold = false;
  if (ti_.blink.empty()) s.look.blink = false;
  if (ti_.rev.empty()) s.look.reverse = false;
  if (blank(s)) {
    s.look.fg = -1;
    s.look.bold = s.look.blink = false;
  }
  return s;
}

std::string FrameWriter::look_change(const Pen& from, const Look& want, bool is_blank, Pen& to) const {
  return write_look(plan_look(from, want, is_blank, to), to);
}

// Turning an attribute off, or a colour back to the terminal's default, takes the reset;
// everything still wanted is set again after it.
FrameWriter::LookChange FrameWriter::plan_look(const Pen& from, const Look& want, bool is_blank, Pen& to) const {
  const Look& pen = from.look;
  LookChange change;
  change.reset =
      !from.known || (pen.reverse && !want.reverse) || (want.bg < 0 && pen.bg >= 0) ||
      (!is_blank && ((pen.bold && !want.bold) || (pen.blink && !want.blink) || (want.fg < 0 && pen.fg >= 0)));
  to = from;
  to.known = true;
  Look& next = to.look;
  if (change.reset) next = Look{};
  auto add = [&](const std::string& whole, const std::string& params) {
    change.pieces[change.count++] = Piece{whole, params.empty() ? std::nullopt : std::optional<std::string>(params)};
  };
  if (!is_blank && want.bold && !next.bold) add(ti_.bold, bold_params_), next.bold = true;
  if (!is_blank && want.blink && !next.blink) add(ti_.blink, blink_params_), next.blink = true;
  if (want.reverse && !next.reverse) add(ti_.rev, rev_params_), next.reverse = true;
  if (!is_blank && want.fg >= 0 && want.fg != next.fg) {
    const std::string& s = fill_in(Cap::setaf, want.fg);
    add(s, sgr_params(s).value_or(""));
    next.fg = want.fg;
  }
  if (want.bg >= 0 && want.bg != next.bg) {
    const std::string& s = fill_in(Cap::setab, want.bg);
    add(s, sgr_params(s).value_or(""));
    next.bg = want.bg;
  }
  return change;
}

std::string FrameWriter::write_look(const LookChange& change, Pen& to) const {
  const auto pieces = std::span(change.pieces).first(change.count);
  std::string out;
  const bool joined = std::all_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.params.has_value(); });
  bool set = false;  // the pieces went out with the reset
  if (change.reset) {
    if (joined && sgr0_standard_ && !pieces.empty()) {
      out += sgr0_before_;
      out += csi;
      out += '0';
      for (const Piece& p : pieces) out += ';' + *p.params;
      out += 'm';
      out += sgr0_after_;
      set = true;
    } else {
      out += ti_.sgr0;
    }
    if (sgr0_ends_line_set_) to.line_set = 0;
  }
  if (set) return out;
  if (joined && pieces.size() > 1) {
    out += csi;
    for (std::size_t i = 0; i < pieces.size(); ++i) out += (i ? ";" : "") + *pieces[i].params;
    out += 'm';
  } else {
    for (const Piece& p : pieces) out += p.whole;
  }
  return out;
}

void FrameWriter::set_look(const Look& want, bool is_blank, std::string& out) {
  Pen next;
  out += look_change(pen_, want, is_blank, next);
  pen_ = next;
}

void FrameWriter::set_line_set(const Shown& s, std::string& out) {
  if (utf8_) return;  // every glyph is a character of its own
  if (s.line && pen_.line_set != 1) {
    out += ti_.smacs;
    pen_.line_set = 1;
  } else if (!s.line && s.ch != U' ' && pen_.line_set != 0) {
    out += ti_.rmacs;
    pen_.line_set = 0;
  }
}

void FrameWriter::put_glyph(const Shown& s, std::string& out) const {
  if (utf8_) {
    append_utf8(out, s.ch);
  } else {
    out += static_cast<char>(s.ch);
  }
}

// The cells from `from` to before `to` written again as they stand, with this pen: where that
// leaves them as they are.
std::optional<std::string> FrameWriter::reprint(int row, int from, int to, const Pen& pen) const {
  if (!known_ || !pen.known || to - from > 8) return std::nullopt;
  std::string out;
  for (int c = from; c < to; ++c) {
    const Shown* const in_view = shown_at(row, c);
    if (!in_view) return std::nullopt;
    const Shown& s = *in_view;
    if (strip_unseen(Shown{s.ch, s.line, pen.look}) != s) return std::nullopt;
    if (!utf8_ && !(s.ch == U' ' && !s.line) && pen.line_set != (s.line ? 1 : 0)) return std::nullopt;
    put_glyph(s, out);
  }
  return out;
}

std::optional<std::string> FrameWriter::horizontal(int row, int from, int to, const Pen& pen) const {
  if (from == to) return std::string();
  std::optional<std::string> best = try_fill_in(Cap::hpa, to);
  if (to > from) {
    keep_shorter(best, try_fill_in(Cap::cuf, to - from));
    keep_shorter(best, times(ti_.cuf1, to - from));
    keep_shorter(best, reprint(row, from, to, pen));
  } else {
    keep_shorter(best, try_fill_in(Cap::cub, from - to));
    keep_shorter(best, times(ti_.cub1, from - to));
    if (!ti_.cr.empty()) {
      if (auto rest = horizontal(row, 0, to, pen)) keep_shorter(best, ti_.cr + *rest);
    }
  }
  return best;
}

std::optional<std::string> FrameWriter::vertical(int from, int to) const {
  if (from == to) return std::string();
  std::optional<std::string> best = try_fill_in(Cap::vpa, to);
  if (to > from) {
    keep_shorter(best, try_fill_in(Cap::cud, to - from));
    keep_shorter(best, times(ti_.cud1, to - from));
  } else {
    keep_shorter(best, try_fill_in(Cap::cuu, from - to));
    keep_shorter(best, times(ti_.cuu1, from - to));
  }
  return best;
}

std::string FrameWriter::motion(int row, int col, bool for_glyph, const Pen& pen) const {
  if (row_ == row && col_ == col && !wrap_pending_) return {};
  // A character after the last column goes on at the start of the next row by itself.
  if (wrap_pending_ && for_glyph && row == row_ + 1 && col == 0 && row < rows_) return {};
  std::optional<std::string> best = row == 0 && col == 0 && !ti_.home.empty() ? ti_.home : fill_in(Cap::cup, row, col);
  if (row_ >= 0 && !wrap_pending_) {
    if (auto down = vertical(row_, row)) {
      if (auto across = horizontal(row, col_, col, pen)) keep_shorter(best, *down + *across);
    }
  }
  return *best;
}

void FrameWriter::move(int row, int col, bool for_glyph, std::string& out) {
  out += motion(row, col, for_glyph, pen_);
  moved(row, col);
}

void FrameWriter::moved(int row, int col) {
  row_ = row;
  col_ = col;
  wrap_pending_ = false;
}

void FrameWriter::advance(int row, int col) {
  row_ = row;
  col_ = col + 1;
  wrap_pending_ = false;
  if (col_ < cols_) return;
  col_ = col;
  if (!ti_.am) return;
  if (ti_.xenl) {
    wrap_pending_ = true;
  } else {
    row_ = row + 1;
    col_ = 0;
  }
}

void FrameWriter::clear_screen(const Look& erase, std::string& out) {
  set_look(erase, true, out);
  if (ti_.clear.empty()) {
    // Every cell is written.
    shown_.assign(shown_.size(), Shown{U'\0', false, Look{}});
  } else {
    out += ti_.clear;
    shown_.assign(shown_.size(), strip_unseen(Shown{U' ', false, erase}));
    lit_.reset();
    row_ = col_ = 0;
    wrap_pending_ = false;
  }
  known_ = true;
}

void FrameWriter::draw_border(const Look& erased, std::string& out) {
  if (border_ == erased || !ti_.bce) return;
  for (int row = 0; row < rows_; ++row) {
    const bool beside = row >= top_ && row < top_ + view_rows_;
    // The cells left of the view (all of a row above or below it), then those right of it.
    for (const auto& [from, to] : {std::pair{0, beside ? left_ : cols_}, std::pair{left_ + view_cols_, cols_}}) {
      if (from >= to || (!beside && from > 0)) continue;
      const std::string& erase = to == cols_ && !ti_.el.empty() ? ti_.el : fill_in(Cap::ech, to - from);
      if (erase.empty()) continue;
      move(row, from, false, out);
      set_look(border_, true, out);
      out += erase;
    }
  }
}

std::vector<std::int32_t> FrameWriter::clear_backgrounds(std::span<const Shown> want) const {
  std::vector<std::pair<int, std::int32_t>> blanks;  // how many, of which background
  for (const Shown& s : want) {
    if (!blank(s)) continue;
    auto it = std::find_if(blanks.begin(), blanks.end(), [&](const auto& b) { return b.second == s.look.bg; });
    if (it == blanks.end()) it = blanks.insert(blanks.end(), {0, s.look.bg});
    ++it->first;
  }
  std::sort(blanks.begin(), blanks.end(), std::greater<>());
  if (blanks.size() > 2) blanks.resize(2);
  // A border as large as the view is cheapest cleared in its own background: erasing it
  // row by row after another costs bytes in proportion to the window.
  const long long view = static_cast<long long>(view_rows_) * view_cols_;
  const long long border = static_cast<long long>(rows_) * cols_ - view;
  if (border >= view) blanks.clear();
  if (border > 0 && std::none_of(blanks.begin(), blanks.end(), [&](const auto& b) { return b.second == border_.bg; }))
    blanks.emplace_back(0, border_.bg);
  std::vector<std::int32_t> backgrounds;
  backgrounds.reserve(blanks.size());
  for (const auto& [count, bg] : blanks) backgrounds.push_back(bg);
  return backgrounds;
}

void FrameWriter::draw_all(std::span<const Shown> want, std::string& out, std::size_t most) {
  if (ti_.bce && !ti_.clear.empty()) {
    // Erasing fills the screen with the background: cleared in each of the backgrounds to
    // try, the one that leaves the fewest bytes to write is taken.
    std::optional<FrameWriter> best;
    std::string best_out;
    Look best_erased;
    for (const std::int32_t bg : clear_backgrounds(want)) {
      FrameWriter trial = *this;
      std::string bytes;
      const Look erased{-1, bg};
      trial.clear_screen(erased, bytes);
      trial.draw_border(erased, bytes);
      for (int row = 0; row < view_rows_; ++row) trial.draw_row(want, row, bytes);
      if (!best || bytes.size() < best_out.size()) {
        best = std::move(trial);
        best_out = std::move(bytes);
        best_erased = erased;
      }
    }
    // Drawn whole where it may be, else only cleared: the rows follow as the frame allows.
    if (best && best_out.size() <= most) {
      *this = std::move(*best);
      out += best_out;
      return;
    }
    if (best) {
      clear_screen(best_erased, out);
      draw_border(best_erased, out);
      return;
    }
  }
  clear_screen(Look{}, out);
  draw_border(Look{}, out);
}

bool FrameWriter::draw_row(std::span<const Shown> want, int view_row, std::string& out, std::size_t until) {
  const int row = top_ + view_row;
  // Columns of the view; `c + left_` is the terminal's.
  for (int c = 0; c < view_cols_;) {
    const Shown& w = want[at(view_row, c)];
    if (shown_[at(view_row, c)] == w) {
      ++c;
      continue;
    }
    if (out.size() >= until) return false;
    // Where writing the last cell would scroll the screen, it stays as it is.
    if (row == rows_ - 1 && left_ + c == cols_ - 1 && ti_.am && !ti_.xenl) break;
    const Run run = run_at(want, view_row, c);
    c = erase_run(run, w, view_row, out) ? run.end_c : write_run(run, w, view_row, out);
  }
  return true;
}

bool FrameWriter::recedes(std::span<const Shown> want, int view_row) const {
  int from = 0;
  while (from < view_cols_ && shown_[at(view_row, from)] == want[at(view_row, from)]) ++from;
  if (from == view_cols_) return false;
  int to = view_cols_;
  while (shown_[at(view_row, to - 1)] == want[at(view_row, to - 1)]) --to;
  const int beside = from > 0 ? from - 1 : to < view_cols_ ? to : -1;
  if (beside < 0) return false;
  const std::int32_t around = want[at(view_row, beside)].look.bg;
  for (int c = from; c < to; ++c)
    if (shown_[at(view_row, c)] != want[at(view_row, c)] && want[at(view_row, c)].look.bg != around) return false;
  return true;
}

FrameWriter::Run FrameWriter::run_at(std::span<const Shown> want, int view_row, int c) const {
  auto wanted = [&](int k) -> const Shown& { return want[at(view_row, k)]; };
  auto shown = [&](int k) -> const Shown& { return shown_[at(view_row, k)]; };
  const Shown& w = wanted(c);
  Run run{c, c, 0, 0, w.look, false};
  while (run.end_c < view_cols_ && wanted(run.end_c) == w) run.changed += shown(run.end_c++) != w;
  run.following_c = run.end_c;
  while (run.following_c < view_cols_ && shown(run.following_c) == wanted(run.following_c)) ++run.following_c;
  // What a blank does not show of the pen is set for the character drawn next, where it
  // has the same background: its colours go out in the blank's change, not in one more.
  const bool blank_run = blank(w);
  const Shown* const after = run.following_c < view_cols_ ? &wanted(run.following_c) : nullptr;
  const bool ahead =
      blank_run && after && !blank(*after) && after->look.bg == w.look.bg && after->look.reverse == w.look.reverse;
  run.pen_look = ahead ? after->look : w.look;
  run.pen_blank = blank_run && !ahead;
  return run;
}

// A run of blanks: erased where erasing leaves this background, unless a blank repeated
// does it in fewer bytes, which also leaves the cursor where the next change is.
bool FrameWriter::erase_run(const Run& run, const Shown& w, int view_row, std::string& out) {
  if (!blank(w) || !(ti_.bce || w.look.bg < 0)) return false;
  const int row = top_ + view_row;
  const int col = left_ + run.c;
  const int end = left_ + run.end_c;
  const int following = left_ + run.following_c;
  const bool to_end = end == cols_ && !ti_.el.empty();
  const bool repeat_better = repeats_ != Repeats::none && !to_end && following == end && end <= cols_ - 2;
  if (repeat_better) return false;
  const std::string& erase = to_end ? ti_.el : fill_in(Cap::ech, end - col);
  const std::size_t move_on = to_end ? 0 : 4;  // about what passing the erased cells costs
  if (erase.empty() || erase.size() + move_on >= static_cast<std::size_t>(run.changed)) return false;
  move(row, col, false, out);
  set_look(run.pen_look, run.pen_blank, out);
  out += erase;
  std::fill(shown_.begin() + static_cast<std::ptrdiff_t>(at(view_row, run.c)),
            shown_.begin() + static_cast<std::ptrdiff_t>(at(view_row, run.end_c)), w);
  return true;
}

int FrameWriter::write_run(const Run& run, const Shown& w, int view_row, std::string& out) {
  const int row = top_ + view_row;
  const int col = left_ + run.c;
  const int end = left_ + run.end_c;
  int c = run.c;
  // The look before the motion where the cells passed over then show right in it.
  Pen next;
  const std::string look = look_change(pen_, run.pen_look, run.pen_blank, next);
  const std::string motion_now = motion(row, col, true, pen_);
  const std::string motion_after = look.empty() ? motion_now : motion(row, col, true, next);
  out += motion_after.size() < motion_now.size() ? look + motion_after : motion_now + look;
  pen_ = next;
  moved(row, col);
  set_line_set(w, out);
  put_glyph(w, out);
  shown_[at(view_row, c)] = w;
  // The same cell after it repeated, short of the last two columns: what the cursor does
  // near the margin after a repeat differs between terminals. A glyph of the line-drawing
  // set is not repeated: libvterm repeats its letter.
  const int repeats = std::min(end, cols_ - 2) - col - 1;
  const bool repeatable = !w.line && may_repeat(w.ch);
  const std::string repeat = repeatable && repeats > 0 ? std::string(csi) + std::to_string(repeats) + "b" : "";
  if (!repeat.empty() && repeat.size() < static_cast<std::size_t>(run.changed - 1) * glyph_bytes(w.ch, utf8_)) {
    out += repeat;
    std::fill(shown_.begin() + static_cast<std::ptrdiff_t>(at(view_row, c)),
              shown_.begin() + static_cast<std::ptrdiff_t>(at(view_row, c + repeats + 1)), w);
    c += repeats;
    advance(row, col + repeats);
    if (w.ch >= 0x80) ask_after_repeat(out);
  } else {
    advance(row, col);
  }
  return c + 1;
}

bool FrameWriter::may_repeat(char32_t ch) const {
  switch (repeats_) {
    case Repeats::none: return false;
    case Repeats::ascii: return ch < 0x80;
    case Repeats::all:
      // Also while the question is open: a screen drawn with repeats not done is mended.
      return true;
  }
  return false;
}

void FrameWriter::ask_after_repeat(std::string& out) {
  if (repeats_confirmed_ || asked_ || row_ < 1 || wrap_pending_) return;
  out += ti_.ask_cursor;
  asked_ = CursorReport{row_ + 1, col_ + 1};
}

bool FrameWriter::cursor_reported(const CursorReport& report) {
  if (!asked_) return false;
  if (report == *asked_) {
    asked_.reset();
    repeats_confirmed_ = true;
    return false;
  }
  return cursor_unanswered();
}

// Which characters it does repeat the answer cannot tell (tmux over ssh repeats ASCII, a
// terminal without REP nothing): none at all from now on.
bool FrameWriter::cursor_unanswered() {
  if (!asked_) return false;
  asked_.reset();
  repeats_ = Repeats::none;
  forget();
  return true;
}

void FrameWriter::light_cursor_cell(std::span<const Shown> want, const CursorPlace& cursor, std::string& out) {
  const std::size_t i = at(cursor.row, cursor.col);
  if (!blank(want[i]) || (lit_ && lit_->first == i && lit_->second == cursor.look)) return;
  const int row = top_ + cursor.row;
  const int col = left_ + cursor.col;
  // Where writing the last cell would scroll the screen, it stays as it is.
  if (row == rows_ - 1 && col == cols_ - 1 && ti_.am && !ti_.xenl) return;
  move(row, col, true, out);
  set_look(Look{cursor.look.fg, want[i].look.bg, cursor.look.bold, false, want[i].look.reverse}, false, out);
  put_glyph(want[i], out);
  advance(row, col);
  lit_.emplace(i, cursor.look);
}

bool FrameWriter::frame(std::span<const Shown> want, CursorPlace cursor, std::string& out, std::size_t most) {
  // Nothing changed, nothing written: not even the cursor, which text lent the terminal
  // may have moved on (the shell's banner: the shell starts below it).
  if (current(cursor) && std::equal(want.begin(), want.end(), shown_.begin())) return true;
  const std::size_t until = out.size() + std::min(most, std::numeric_limits<std::size_t>::max() - out.size());
  cursor_place_ = cursor;
  // A cell drawn again takes whatever look the run it belongs to is drawn in.
  if (lit_ && shown_[lit_->first] != want[lit_->first]) lit_.reset();
  if (!cursor.visible && cursor_visible_ != 0) {
    out += ti_.civis;
    cursor_visible_ = 0;
  }
  if (!known_) draw_all(want, out, until - std::min(until, out.size()));
  whole_ = false;
  // In pieces, the rows that go back to the background around their changes come first (a
  // highlight taken away), then those that stand out from it (the new one): with a key held,
  // the new highlight is the one the next key takes away again.
  if (most != std::numeric_limits<std::size_t>::max()) {
    for (int row = 0; row < view_rows_; ++row)
      if (recedes(want, row) && !draw_row(want, row, out, until)) return false;
  }
  for (int row = 0; row < view_rows_; ++row)
    if (!draw_row(want, row, out, until)) return false;
  whole_ = true;
  if (cursor.visible) {
    light_cursor_cell(want, cursor, out);
    move(top_ + cursor.row, left_ + cursor.col, false, out);
    if (cursor_visible_ != 1) out += ti_.cnorm;
    cursor_visible_ = 1;
  } else {
    park(out);
  }
  return true;
}

void FrameWriter::park(std::string& out) {
  if (row_ == 0 && !wrap_pending_) return;
  std::optional<std::string> best = ti_.home.empty() ? fill_in(Cap::cup, 0, 0) : ti_.home;
  int col = 0;
  if (row_ > 0 && !wrap_pending_) {
    const std::optional<std::string> up = vertical(row_, 0);
    if (up && up->size() < best->size()) col = col_;
    keep_shorter(best, up);
  }
  out += *best;
  moved(0, col);
}

void FrameWriter::notice(const std::vector<std::string>& lines, std::string& out) {
  if (cursor_visible_ != 0) out += ti_.civis;
  cursor_visible_ = 0;
  set_look(Look{}, false, out);
  set_line_set(Shown{U'x', false, Look{}}, out);
  out += ti_.clear;
  for (int r = 0; r < std::min(static_cast<int>(lines.size()), rows_); ++r) {
    if (r > 0) out += Terminfo::with(ti_.cup, r, 0);
    out += std::string_view(lines[static_cast<std::size_t>(r)]).substr(0, static_cast<std::size_t>(cols_));
  }
  known_ = false;
  row_ = col_ = -1;
  wrap_pending_ = false;
}

void FrameWriter::lend(const Look& look, std::string& out) {
  set_look(look, false, out);
  set_line_set(Shown{U'x', false, Look{}}, out);
  row_ = col_ = -1;
  wrap_pending_ = false;
}

}  // namespace zok
