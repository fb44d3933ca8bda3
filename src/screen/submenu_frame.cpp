#include "screen/submenu_frame.h"

#include "screen/error_box.h"
#include "screen/window.h"

namespace zok {

namespace {
// Closes the window only if it is the one on top, so that the frame never closes a window
// that it did not open.
void close_own(Panel& p, int handle) {
  if (handle != 0 && p.active() != nullptr && p.active()->handle == handle) win_close(p);
}
}  // namespace

void submenu_frame(Panel& p, std::string_view title, const Action& menu) {
  // Paper over the main menu and its shadow, so that the main menu leaves the sheet.
  const int backdrop = win_open(p, 8, 30, 22, 52, border::none, colour::black_on_grey, colour::black_on_grey);
  if (backdrop == 0) win_error(p, " Could Not Open Window ");
  const int title_window =
      win_open(p, 7, 20, 9, 60, border::single_across_double_down, colour::yellow_on_blue, colour::white_on_blue);
  if (title_window == 0) win_error(p, "Could not open window");
  win_shadow(p, colour::dark_grey_on_black);
  win_center(p, 0, colour::white_on_blue, title);
  menu();
  close_own(p, title_window);
  close_own(p, backdrop);
}

}  // namespace zok
