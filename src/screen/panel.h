#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "pc/pc.h"
#include "pc/video.h"

namespace zok {

// The border styles of win_open: the line sets it draws, and none (the window's cells reach
// its edges).
namespace border {
inline constexpr int single = 0;
inline constexpr int double_line = 1;
inline constexpr int single_across_double_down = 2;
inline constexpr int double_across_single_down = 3;
inline constexpr int half_blocks = 4;
inline constexpr int none = 5;
}  // namespace border

// The attributes the panel draws in, by their colours: the background in the high nibble
// (bit 7 blinks), the foreground in the low one, as video memory holds them.
namespace colour {
inline constexpr std::uint8_t grey_on_black = 0x07;
inline constexpr std::uint8_t dark_grey_on_black = 0x08;
inline constexpr std::uint8_t cyan_on_blue = 0x13;
inline constexpr std::uint8_t light_magenta_on_blue = 0x1D;
inline constexpr std::uint8_t yellow_on_blue = 0x1E;
inline constexpr std::uint8_t white_on_blue = 0x1F;
inline constexpr std::uint8_t blue_on_red = 0x41;
inline constexpr std::uint8_t yellow_on_red = 0x4E;
inline constexpr std::uint8_t white_on_red = 0x4F;
inline constexpr std::uint8_t black_on_grey = 0x70;
inline constexpr std::uint8_t blinking_yellow_on_blue = 0x9E;
}  // namespace colour

// A window of the screen layer: its rectangle (border included, inclusive), its looks, its
// cursor, and what lay beneath it and beneath its shadow.
struct Window {
  int top, left, bottom, right;
  int style;
  std::uint8_t border_attr;
  std::uint8_t text_attr;
  int handle;
  int cursor_row = 0;  // the window cursor, in interior coordinates
  int cursor_col = 0;
  std::vector<Cell> saved;  // the rectangle's former cells, row by row
  bool has_shadow = false;
  std::vector<Cell> shadow_saved;  // the shadow's former cells, right side first, then bottom

  int border() const { return style == border::none ? 0 : 1; }
  int interior_rows() const { return bottom - top + 1 - 2 * border(); }
  int interior_cols() const { return right - left + 1 - 2 * border(); }
};

using Action = std::function<void()>;

struct MenuItem {
  int row, col;            // interior coordinates of the label's first character
  std::string_view label;  // constant text; its trailing blanks widen the bar
  std::uint8_t hot_key;
  int tag;
  int flags;  // 0 selectable, 2 not selectable
  Action action;
};

struct Menu {
  int top, left, bottom, right;
  int style;
  std::uint8_t border_attr, window_attr;
  void (*open_hook)(struct Panel&);
  std::vector<MenuItem> items;
  int initial_tag = 0;
  int layout = 0;
  std::uint8_t normal_attr = 0, hot_attr = 0, nosel_attr = 0, bar_attr = 0;
};

// Everything the program draws with: the PC it runs on and the state of the screen layer.
struct Panel {
  explicit Panel(Pc& machine) : pc(machine) {}
  Pc& pc;
  bool monochrome = false;  // decided by screen_init
  int rows = 25;
  int cols = 80;
  std::vector<Window> windows;  // the stack; back() is the active window
  int last_handle = 0;
  int last_error = 0;                           // why the last win_open failed, for win_error to pass on
  std::optional<CursorShape> remembered_shape;  // taken by cursor_hide
  std::optional<Menu> building;                 // from menu_begin to the menu_end that completes it
  std::optional<Menu> completed;                // what the next menu_run runs

  Window* active() { return windows.empty() ? nullptr : &windows.back(); }
};

// Result codes of the screen layer.
namespace win {
inline constexpr int ok = 0;
inline constexpr int no_memory = 2;
inline constexpr int no_window = 4;
inline constexpr int bad_position = 5;
inline constexpr int too_long = 8;
inline constexpr int bad_style = 9;
}  // namespace win

// Learns the display once: colour or monochrome, rows and columns.
void screen_init(Panel& p);

// An attribute as the display shows it: unchanged on colour, mapped to black, light grey
// and white on monochrome.
std::uint8_t screen_attr(const Panel& p, std::uint8_t attr);

}  // namespace zok
