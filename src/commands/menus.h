#pragma once

#include "screen/panel.h"

namespace zok {

// The five printer command submenus, each the action of its main-menu item.
void line_spacing_menu(Panel& p);
void printing_style_menu(Panel& p);
void enhancement_menu(Panel& p);
void odds_ends_menu(Panel& p);
void ibm_codes_menu(Panel& p);

}  // namespace zok
