/*
 * Hides, shows, reads and moves the cursor of the panel's PC.
 */
#pragma once

#include "screen/panel.h"

namespace zok {

void cursor_hide(Panel& p);
void cursor_show(Panel& p);
void cursor_get(Panel& p, int& row, int& col);
void cursor_set(Panel& p, int row, int col);

}  // namespace zok
