#include "support/terminal_screen.h"

#include <vterm.h>

#include <algorithm>
#include <string>

#include "pc/utf8.h"

namespace zok::test {

TerminalScreen::TerminalScreen(int rows, int cols, std::function<void(std::string_view)> answer)
    : rows_(rows), cols_(cols), vt_(vterm_new(rows, cols)), answer_(std::move(answer)) {
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
      auto* self = static_cast<TerminalScreen*>(user);
      if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = val->boolean;
      if (prop == VTERM_PROP_ALTSCREEN) self->alternate_ = val->boolean;
      if (prop == VTERM_PROP_TITLE) self->title_ = val->string ? val->string : "";
      return 1;
    };
    return c;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_output_set_callback(
      vt_,
      [](const char* s, std::size_t len, void* user) {
        auto* self = static_cast<TerminalScreen*>(user);
        if (self->answer_) self->answer_(std::string_view(s, len));
      },
      this);
  vterm_screen_reset(screen_, 1);
}

TerminalScreen::~TerminalScreen() { vterm_free(vt_); }

int TerminalScreen::cursor_row() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row;
}

int TerminalScreen::cursor_col() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col;
}

void TerminalScreen::feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

int TerminalScreen::resize(int rows, int cols) {
  const int slid = std::max(0, cursor_row() + 1 - rows);
  if (slid > 0) {
    // Line feeds on the last row scroll the screen; the cursor goes back where it stood,
    // as many rows higher.
    feed("\0337\033[" + std::to_string(rows_) + "H" + std::string(static_cast<std::size_t>(slid), '\n') + "\0338\033[" +
         std::to_string(slid) + "A");
  }
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
  return slid;
}

namespace {

int index(const VTermColor& c, bool is_default) {
  return is_default ? -1 : VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -2;
}

}  // namespace

TerminalScreen::Cell TerminalScreen::pen() const {
  VTermState* state = vterm_obtain_state(vt_);
  VTermValue fg, bg, bold, blink, reverse;
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &fg);
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &bg);
  vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &bold);
  vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &blink);
  vterm_state_get_penattr(state, VTERM_ATTR_REVERSE, &reverse);
  return {U' ',
          index(fg.color, VTERM_COLOR_IS_DEFAULT_FG(&fg.color)),
          index(bg.color, VTERM_COLOR_IS_DEFAULT_BG(&bg.color)),
          bold.boolean != 0,
          blink.boolean != 0,
          reverse.boolean != 0};
}

TerminalScreen::Cell TerminalScreen::at(int row, int col) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
  return {cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]),
          index(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)),
          index(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)),
          cell.attrs.bold != 0,
          cell.attrs.blink != 0,
          cell.attrs.reverse != 0};
}

TerminalScreen::Cells TerminalScreen::cells() const {
  Cells all;
  all.reserve(static_cast<std::size_t>(rows_ * cols_));
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < cols_; ++c) all.push_back(at(r, c));
  return all;
}

std::string TerminalScreen::text(int row) const {
  std::string out;
  for (int c = 0; c < cols_; ++c) out += zok::utf8(at(row, c).ch);
  return out;
}

bool TerminalScreen::contains(std::string_view wanted) const {
  for (int r = 0; r < rows_; ++r)
    if (text(r).find(wanted) != std::string::npos) return true;
  return false;
}

}  // namespace zok::test
