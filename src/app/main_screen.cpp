/*
 * Draws the panel's standing windows and runs the main menu over them. The backdrop comes first,
 * then the title, then the menu, each opened on the same panel, so a later one lies over the
 * earlier. The menu is built from a local table whose function pointers lead to the submenus, the
 * reinitialization and the shell.
 */
#include "app/main_screen.h"

#include "app/os_shell.h"
#include "commands/menus.h"
#include "printer/reinitialize.h"
#include "screen/error_box.h"
#include "screen/menu.h"
#include "screen/window.h"

namespace zok {

void main_backdrop(Panel& p) {
  // Row 25 lies below a 25-row screen and is clipped; on taller screens it is blank paper.
  if (win_open(p, 0, 5, 25, 75, border::none, colour::black_on_grey, colour::black_on_grey) == 0)
    win_error(p, " Could Not Open Window ");
  constexpr std::string_view tractor_feed_line =
      " o|                                                                 |o\n";
  // One line for each of rows 0 to 24; the credit line then goes over the last of them.
  for (int line = 0; line < 25; ++line) win_puts(p, tractor_feed_line);
  win_center(p, 24, colour::black_on_grey, "ZOK-Printer Master Control Center - Epson (FX) Version");
}

void main_title(Panel& p) {
  if (win_open(p, 1, 20, 4, 60, border::single_across_double_down, colour::yellow_on_blue, colour::white_on_blue) == 0)
    win_error(p, "Could not open window");
  win_shadow(p, colour::dark_grey_on_black);
  win_center(p, 0, colour::white_on_blue, "ZOK-Printer");
  win_center(p, 1, colour::blinking_yellow_on_blue, "Master Control Center");
}

void main_menu(Panel& p) {
  struct Item {
    int row;
    std::string_view label;
    char hot_key;
    int tag;
    void (*action)(Panel&);
  };
  // A null action marks an entry that is shown but cannot be chosen.
  constexpr Item items[] = {
      {1, "re-Initialize ", 'I', 1, reinitialize_printer},
      {2, "Line spacing  ", 'L', 2, line_spacing_menu},
      {3, "printing stYle", 'Y', 3, printing_style_menu},
      {4, "printing Color", 'C', 4, nullptr},
      {5, "Enhancement   ", 'E', 5, enhancement_menu},
      {6, "iBm codes     ", 'B', 6, ibm_codes_menu},
      {7, "Odds & Ends   ", 'O', 7, odds_ends_menu},
      {8, "RESERVED      ", ' ', 8, nullptr},
      {9, "RESERVED      ", ' ', 9, nullptr},
      {10, "oSshell      ", 'S', 10, os_shell},
  };
  menu_begin(p, 8, 30, 21, 50, border::double_across_single_down, colour::yellow_on_blue, colour::yellow_on_blue,
             menu_shadow_hook);
  // The same null test decides both the action and the selectable flag, so a selectable item has
  // something to run. The lambda copies the function pointer and refers only to the panel, not to
  // the table entry.
  for (const Item& item : items) {
    Action action;
    if (item.action != nullptr) action = [&p, run = item.action] { run(p); };
    menu_item(p, item.row, 2, item.label, item.hot_key, item.tag, item.action ? item_selectable : item_not_selectable,
              action);
  }
  // The 1 is the tag of the item the bar starts on, re-Initialize.
  menu_end(p, 1, layout_up_down, colour::light_magenta_on_blue, colour::white_on_blue, colour::cyan_on_blue,
           colour::white_on_red);
  menu_run(p);
}

}  // namespace zok
