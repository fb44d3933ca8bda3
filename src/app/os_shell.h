#pragma once

#include "screen/panel.h"

namespace zok {

// The shell item: the panel steps aside for the user's shell and comes back unchanged.
void os_shell(Panel& p);

}  // namespace zok
