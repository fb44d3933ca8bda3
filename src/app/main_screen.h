#pragma once

#include "screen/panel.h"

namespace zok {

// The sheet of tractor-feed paper with its credit line.
void main_backdrop(Panel& p);
// The title window: "ZOK-Printer" over the blinking "Master Control Center".
void main_title(Panel& p);
// The main menu, run until the user leaves it with Esc.
void main_menu(Panel& p);

}  // namespace zok
