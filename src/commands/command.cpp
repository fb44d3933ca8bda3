// Placeholder until the command menus land.
#include "commands/menus.h"

namespace zok {
void line_spacing_menu(Panel&) {}
void printing_style_menu(Panel&) {}
void enhancement_menu(Panel&) {}
void odds_ends_menu(Panel&) {}
void ibm_codes_menu(Panel&) {}
}  // namespace zok
