#pragma once

#include <span>

#include "commands/submenu.h"
#include "screen/panel.h"

namespace zok {

// The five printer command submenus, each the action of its main-menu item.
void line_spacing_menu(Panel& p);
void printing_style_menu(Panel& p);
void enhancement_menu(Panel& p);
void odds_ends_menu(Panel& p);
void ibm_codes_menu(Panel& p);

// The tables of those five submenus, in the main menu's order, for the command line.
std::span<const PrinterMenu* const> printer_menus();

}  // namespace zok
