/*
 * Wraps a libvterm terminal so that a test can feed it a program's output and ask what the screen
 * shows. feed hands the bytes to the library, which keeps the cells, the cursor and the pen;
 * during that call the callbacks record cursor visibility, the alternate screen and the title, and
 * pass the terminal's replies to answer_. at and pen read the library's state back with each
 * colour both as given and as named_colour reduces it, and cells, text and contains build on at.
 */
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
  // Static because the library keeps the pointer and does not copy the table. It also keeps this
  // object's address for the callbacks, so the object must stay where it is.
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
  // Done after the callbacks are set, so that the properties the reset establishes are reported to
  // them too.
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
  // With the cursor on row 24, counted from 0, going from 25 rows to 20 slides 5. The scrolling
  // has to happen before vterm_set_size, while rows_ still names the old last row; the cursor then
  // ends on row 19, the new last one.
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

int given(const VTermColor& c, bool is_default) {
  // Tested first, because a default colour also carries an ordinary index or value.
  if (is_default) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  // The offset keeps colours by value apart from indexes: black by value is 0x1000000, not index
  // 0.
  return TerminalScreen::by_value + (c.rgb.red << 16 | c.rgb.green << 8 | c.rgb.blue);
}

// The PC's colours in ANSI order, by value and as the nearest of 256.
constexpr int vga_rgb[16] = {0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA,
                             0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF};
// Entry n stands for the same colour as entry n of vga_rgb; named_colour relies on the two tables
// lining up.
constexpr int vga_256[16] = {16, 124, 34, 130, 19, 127, 37, 248, 240, 203, 83, 227, 63, 207, 87, 231};

}  // namespace

// Both 124 and 0x1AA0000 give 1. The default -1 and the indexes 0 to 15 match no entry and pass
// through unchanged.
int TerminalScreen::named_colour(int colour) {
  for (int n = 0; n < 16; ++n)
    if (colour == vga_256[n] || colour == by_value + vga_rgb[n]) return n;
  return colour;
}

// Read from the state layer, since the pen belongs to no cell. The fields are filled as in at, so
// the result can be compared with a blank cell.
TerminalScreen::Cell TerminalScreen::pen() const {
  VTermState* state = vterm_obtain_state(vt_);
  VTermValue fg, bg, bold, blink, reverse;
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &fg);
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &bg);
  vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &bold);
  vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &blink);
  vterm_state_get_penattr(state, VTERM_ATTR_REVERSE, &reverse);
  const int fg_given = given(fg.color, VTERM_COLOR_IS_DEFAULT_FG(&fg.color));
  const int bg_given = given(bg.color, VTERM_COLOR_IS_DEFAULT_BG(&bg.color));
  return {U' ',
          named_colour(fg_given),
          named_colour(bg_given),
          bold.boolean != 0,
          blink.boolean != 0,
          reverse.boolean != 0,
          fg_given,
          bg_given};
}

TerminalScreen::Cell TerminalScreen::at(int row, int col) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
  const int fg_given = given(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
  const int bg_given = given(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
  // A cell nothing was written to has character 0 and reads as a blank. Only the first code point
  // is kept, so combining marks are left out.
  return {cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]),
          named_colour(fg_given),
          named_colour(bg_given),
          cell.attrs.bold != 0,
          cell.attrs.blink != 0,
          cell.attrs.reverse != 0,
          fg_given,
          bg_given};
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

// Searches row by row, so text that wraps onto the next row is not found.
bool TerminalScreen::contains(std::string_view wanted) const {
  for (int r = 0; r < rows_; ++r)
    if (text(r).find(wanted) != std::string::npos) return true;
  return false;
}

}  // namespace zok::test
