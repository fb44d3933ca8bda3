/*
 * Keeps a stack of text windows on the screen. Opening one saves the cells it will cover, draws it
 * and makes it active; closing the active one puts those cells back, so windows go in the reverse
 * order of their opening. Text, shadow and text attribute calls act on the top window and answer
 * no_window when there is none. Attributes from callers pass through screen_attr, which needs
 * screen_init to have run. Whole-screen save, restore and clear leave the stack alone.
 */
#include "screen/window.h"

#include "pc/video.h"

namespace zok {

namespace {
// Border glyphs in code page 437: corners top-left, top-right, bottom-left, bottom-right,
// then the top row, the bottom row, the left side and the right side.
struct BorderGlyphs {
  std::uint8_t top_left, top_right, bottom_left, bottom_right, top, bottom, left, right;
};
// Indexed by the style number, so the rows keep the order of the border constants; border::none,
// 5, has no row here.
constexpr BorderGlyphs borders[5] = {
    {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xC4, 0xB3, 0xB3},  // single
    {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xCD, 0xBA, 0xBA},  // double
    {0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xC4, 0xBA, 0xBA},  // single across, double down
    {0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xCD, 0xB3, 0xB3},  // double across, single down
    {0xDC, 0xDC, 0xDF, 0xDF, 0xDC, 0xDF, 0xDD, 0xDE},  // half blocks
};

void draw_border(Video& video, const Window& w) {
  const BorderGlyphs& g = borders[w.style];
  const std::uint8_t a = w.border_attr;
  for (int col = w.left + 1; col < w.right; ++col) {
    video.put(w.top, col, {g.top, a});
    video.put(w.bottom, col, {g.bottom, a});
  }
  for (int row = w.top + 1; row < w.bottom; ++row) {
    video.put(row, w.left, {g.left, a});
    video.put(row, w.right, {g.right, a});
  }
  video.put(w.top, w.left, {g.top_left, a});
  video.put(w.top, w.right, {g.top_right, a});
  video.put(w.bottom, w.left, {g.bottom_left, a});
  video.put(w.bottom, w.right, {g.bottom_right, a});
}

void place_hardware_cursor(Panel& p, const Window& w) {
  p.pc.video().set_cursor(w.top + w.border() + w.cursor_row, w.left + w.border() + w.cursor_col);
}

// Calls f(row, col) for every cell of the window's shadow: the two columns on its right,
// then the row below it.
template <typename F>
void for_each_shadow_cell(const Window& w, F f) {
  // win_shadow stores the cells in this order and win_close reads them back in it, so both depend
  // on it. The shadow starts one row down and two columns in: rows 8-22 and columns 30-52 give 2 *
  // 14 + 23 = 51 cells.
  for (int row = w.top + 1; row <= w.bottom; ++row) {
    f(row, w.right + 1);
    f(row, w.right + 2);
  }
  for (int col = w.left + 2; col <= w.right + 2; ++col) f(w.bottom + 1, col);
}

void scroll_interior(Video& video, const Window& w) {
  const int top = w.top + w.border();
  const int left = w.left + w.border();
  // Going downwards, each row is read before it is overwritten; a single row is only blanked.
  for (int r = 0; r + 1 < w.interior_rows(); ++r) {
    for (int c = 0; c < w.interior_cols(); ++c) video.put(top + r, left + c, video.at(top + r + 1, left + c));
  }
  for (int c = 0; c < w.interior_cols(); ++c) video.put(top + w.interior_rows() - 1, left + c, {' ', w.text_attr});
}
}  // namespace

// Returns the new handle, from 1 up, or 0 with the reason in last_error and the screen untouched.
int win_open(Panel& p, int top, int left, int bottom, int right, int style, std::uint8_t border_attr,
             std::uint8_t text_attr) {
  p.last_error = win::ok;
  if (style < 0 || style > 5) p.last_error = win::bad_style;
  const int b = style == 5 ? 0 : 1;
  // With a border at least two rows and two columns are needed; without one a single cell is
  // enough.
  if (p.last_error == win::ok && (bottom - b < top || right - b < left)) p.last_error = win::bad_position;
  // A wrong rectangle can make this count meaningless, but it is used only after the position
  // check has passed.
  const auto cells = static_cast<std::size_t>(bottom - top + 1) * static_cast<std::size_t>(right - left + 1);
  if (p.last_error == win::ok && !p.pc.mem_available(cells * sizeof(Cell))) p.last_error = win::no_memory;
  if (p.last_error != win::ok) return 0;

  Video& video = p.pc.video();
  Window w{top, left, bottom, right, style, screen_attr(p, border_attr), screen_attr(p, text_attr), ++p.last_handle};
  w.saved.reserve(cells);
  for (int row = top; row <= bottom; ++row) {
    for (int col = left; col <= right; ++col) w.saved.push_back(video.at(row, col));
  }
  if (style != 5) draw_border(video, w);
  for (int row = top + b; row <= bottom - b; ++row) {
    for (int col = left + b; col <= right - b; ++col) video.put(row, col, {' ', w.text_attr});
  }
  // Growing the vector can move the windows, so a pointer from active() does not outlast an open.
  p.windows.push_back(std::move(w));
  place_hardware_cursor(p, p.windows.back());
  return p.windows.back().handle;
}

int win_close(Panel& p) {
  Window* w = p.active();
  if (w == nullptr) return win::no_window;
  Video& video = p.pc.video();
  if (w->has_shadow) {
    auto saved = w->shadow_saved.begin();
    for_each_shadow_cell(*w, [&](int row, int col) { video.put(row, col, *saved++); });
  }
  auto saved = w->saved.begin();
  for (int row = w->top; row <= w->bottom; ++row) {
    for (int col = w->left; col <= w->right; ++col) video.put(row, col, *saved++);
  }
  p.windows.pop_back();
  if (Window* below = p.active()) place_hardware_cursor(p, *below);
  return win::ok;
}

int win_close_all(Panel& p) {
  if (p.windows.empty()) return win::no_window;
  while (!p.windows.empty()) win_close(p);
  return win::ok;
}

int win_shadow(Panel& p, std::uint8_t attr) {
  Window* w = p.active();
  if (w == nullptr) return win::no_window;
  // A second pass would save the shaded cells as if they were the originals, so it does nothing
  // and reports success.
  if (w->has_shadow) return win::ok;
  const int cells = 2 * (w->bottom - w->top) + (w->right - w->left + 1);
  if (!p.pc.mem_available(static_cast<std::size_t>(cells) * sizeof(Cell))) return win::no_memory;
  Video& video = p.pc.video();
  const std::uint8_t shade = screen_attr(p, attr);
  w->shadow_saved.reserve(cells);
  for_each_shadow_cell(*w, [&](int row, int col) {
    Cell cell = video.at(row, col);
    w->shadow_saved.push_back(cell);
    // Keeps the character and its blink bit: with shade 0x08 a cell of 0x9E becomes 0x88.
    video.put(row, col, {cell.ch, static_cast<std::uint8_t>(shade | (cell.attr & 0x80))});
  });
  w->has_shadow = true;
  return win::ok;
}

int win_center(Panel& p, int row, std::uint8_t attr, std::string_view text) {
  Window* w = p.active();
  if (w == nullptr) return win::no_window;
  if (row < 0 || row >= w->interior_rows()) return win::bad_position;
  const int width = w->interior_cols();
  const int n = static_cast<int>(text.size());
  if (n > width) return win::too_long;
  const int screen_row = w->top + w->border() + row;
  // Both halves round down: 39 columns and 4 characters start at 19 - 2 = 17, and an odd text in
  // an even width has one more blank on its left.
  const int first = w->left + w->border() + width / 2 - n / 2;
  const std::uint8_t a = screen_attr(p, attr);
  for (int i = 0; i < n; ++i) p.pc.video().put(screen_row, first + i, {static_cast<std::uint8_t>(text[i]), a});
  return win::ok;
}

// The wrap and scroll checks follow each character, so the cursor is back inside the interior
// before the next one is drawn.
int win_puts(Panel& p, std::string_view text) {
  Window* w = p.active();
  if (w == nullptr) return win::no_window;
  Video& video = p.pc.video();
  const int rows = w->interior_rows();
  const int cols = w->interior_cols();
  for (char c : text) {
    const auto ch = static_cast<std::uint8_t>(c);
    switch (ch) {
      case '\n':
        w->cursor_col = 0;
        ++w->cursor_row;
        break;
      case '\r': w->cursor_col = 0; break;
      case '\b':
        // Only moves the cursor: from column 0 it goes to the end of the row above, or of row 0
        // itself when there is none above.
        if (--w->cursor_col < 0) {
          w->cursor_col = cols - 1;
          if (w->cursor_row > 0) --w->cursor_row;
        }
        break;
      // Column 5 goes to 8, column 8 to 16; a stop past the edge wraps to the next row.
      case '\t': w->cursor_col = (w->cursor_col / 8 + 1) * 8; break;
      case '\a': p.pc.stdout_write("\a"); break;
      case 0x1B:  // starts an in-text command, which no text of the program uses
        break;
      default:
        video.put(w->top + w->border() + w->cursor_row, w->left + w->border() + w->cursor_col, {ch, w->text_attr});
        ++w->cursor_col;
        break;
    }
    if (w->cursor_col >= cols) {
      w->cursor_col = 0;
      ++w->cursor_row;
    }
    if (w->cursor_row >= rows) {
      scroll_interior(video, *w);
      w->cursor_row = rows - 1;
    }
  }
  place_hardware_cursor(p, *w);
  return win::ok;
}

int win_textattr(Panel& p, std::uint8_t attr) {
  Window* w = p.active();
  if (w == nullptr) return win::no_window;
  w->text_attr = screen_attr(p, attr);
  return win::ok;
}

std::optional<std::vector<std::uint8_t>> screen_save(Panel& p) {
  const auto bytes = static_cast<std::size_t>(p.rows) * static_cast<std::size_t>(p.cols) * 2 + 1;
  if (!p.pc.mem_available(bytes)) return std::nullopt;
  std::vector<std::uint8_t> copy;
  copy.reserve(bytes);
  const Video& video = p.pc.video();
  for (int row = 0; row < p.rows; ++row) {
    for (int col = 0; col < p.cols; ++col) {
      Cell cell = video.at(row, col);
      copy.push_back(cell.ch);
      copy.push_back(cell.attr);
    }
  }
  copy.push_back(0);
  return copy;
}

// The copy has to come from screen_save at the same rows and columns: the cell at row r, column c
// starts at byte 2 * (r * cols + c).
void screen_restore(Panel& p, std::vector<std::uint8_t> copy) {
  Video& video = p.pc.video();
  std::size_t i = 0;
  for (int row = 0; row < p.rows; ++row) {
    for (int col = 0; col < p.cols; ++col, i += 2) video.put(row, col, {copy[i], copy[i + 1]});
  }
}

void screen_clear(Panel& p, std::uint8_t attr) {
  Video& video = p.pc.video();
  const std::uint8_t a = screen_attr(p, attr);
  for (int row = 0; row < p.rows; ++row) {
    for (int col = 0; col < p.cols; ++col) video.put(row, col, {' ', a});
  }
  video.set_cursor(0, 0);
}

}  // namespace zok
