#include "app/program.h"

#include "app/main_screen.h"
#include "screen/cursor.h"
#include "screen/panel.h"
#include "screen/window.h"

namespace zok {

int run_program(Pc& pc) {
  Panel p(pc);
  screen_init(p);
  int row = 0;
  int col = 0;
  cursor_get(p, row, col);
  // Held to the end and never written back: closing the windows gives the screen back.
  const auto start_screen = screen_save(p);
  if (!start_screen) return 1;
  cursor_hide(p);
  main_backdrop(p);
  main_title(p);
  main_menu(p);
  win_close_all(p);
  cursor_set(p, row, col);
  cursor_show(p);
  return 0;
}

}  // namespace zok
