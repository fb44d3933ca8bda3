#pragma once

#include "pc/pc.h"

namespace zok {

// The whole program on a PC: start-up, the main menu until Esc, shut-down. Returns the exit
// status: 0 after Esc, 1 when the screen could not be copied at start.
int run_program(Pc& pc);

}  // namespace zok
