#include "screen/error_box.h"

#include <string>

#include "screen/cursor.h"
#include "screen/window.h"

namespace zok {

int win_error(Panel& p, std::string_view message) {
  constexpr std::string_view title = "[ Error ]";
  constexpr std::uint8_t box_attr = colour::white_on_red;
  constexpr std::uint8_t text_attr = colour::yellow_on_red;

  const int n = static_cast<int>(message.size());
  int r = 0;
  int k = 0;
  cursor_get(p, r, k);
  // Two rows below the cursor, or above it near the bottom; at the cursor's column unless
  // the box would pass the right edge, then against it.
  const int top = r <= 20 ? r + 2 : r - 4;
  const int left = k + n + 3 < p.cols ? k : p.cols - 1 - (n + 3);
  if (left < 0) return win::too_long;
  if (win_open(p, top, left, top + 2, left + n + 3, border::single, box_attr, box_attr) == 0) return p.last_error;

  const int interior = n + 2;
  const bool whole_title = interior - 2 >= static_cast<int>(title.size());
  const int title_col = whole_title ? left + 1 + interior / 2 - 4 : left + 1;
  const std::string_view shown = whole_title ? title : title.substr(0, static_cast<std::size_t>(interior));
  for (std::size_t i = 0; i < shown.size(); ++i) {
    p.pc.video().put(top, title_col + static_cast<int>(i),
                     {static_cast<std::uint8_t>(shown[i]), screen_attr(p, box_attr)});
  }

  win_textattr(p, text_attr);
  win_puts(p, " " + std::string(message));
  p.pc.stdout_write("\a");
  p.pc.key_discard();
  p.pc.key_wait();
  win_close(p);
  cursor_set(p, r, k);
  return win::ok;
}

}  // namespace zok
