#pragma once

#include <cstdint>
#include <string_view>

#include "screen/panel.h"

namespace zok {

int win_open(Panel& p, int top, int left, int bottom, int right, int style, std::uint8_t border_attr,
             std::uint8_t text_attr);
int win_close(Panel& p);
int win_close_all(Panel& p);
int win_shadow(Panel& p, std::uint8_t attr);
int win_center(Panel& p, int row, std::uint8_t attr, std::string_view text);
int win_puts(Panel& p, std::string_view text);
// Sets the active window's text attribute.
int win_textattr(Panel& p, std::uint8_t attr);

// Whole-screen copies: rows × columns cells, each as character then attribute, and one byte
// more. An empty optional when memory runs out.
std::optional<std::vector<std::uint8_t>> screen_save(Panel& p);
void screen_restore(Panel& p, std::vector<std::uint8_t> copy);
// Blanks the whole screen in an attribute and puts the cursor at the top-left cell.
void screen_clear(Panel& p, std::uint8_t attr);

}  // namespace zok
