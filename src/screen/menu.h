#pragma once

#include <cstdint>
#include <string_view>

#include "screen/panel.h"

namespace zok {

inline constexpr int item_selectable = 0;
inline constexpr int item_not_selectable = 2;
inline constexpr int layout_left_right = 1;
inline constexpr int layout_up_down = 2;

void menu_begin(Panel& p, int top, int left, int bottom, int right, int style, std::uint8_t border_attr,
                std::uint8_t window_attr, void (*open_hook)(Panel&));
// Every item of the program has no direct key and no help, and every bar is as wide as its
// label with the label at its start, so those arguments of the menu model are not taken.
void menu_item(Panel& p, int row, int col, std::string_view label, char hot_key, int tag, int flags, Action action);
void menu_end(Panel& p, int initial_tag, int layout, std::uint8_t normal_attr, std::uint8_t hot_attr,
              std::uint8_t nosel_attr, std::uint8_t bar_attr);
// Shows and runs the completed menu until Esc; -1 then, and when it cannot be shown.
int menu_run(Panel& p);
// The open hook of every menu: a shadow for the menu window just opened.
void menu_shadow_hook(Panel& p);

}  // namespace zok
