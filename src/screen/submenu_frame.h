#pragma once

#include <string_view>

#include "screen/panel.h"

namespace zok {

// Opens the submenu frame (paper over the main menu, the title window with the title),
// runs `menu` (which defines and runs the submenu), and closes the frame again.
void submenu_frame(Panel& p, std::string_view title, const Action& menu);

}  // namespace zok
