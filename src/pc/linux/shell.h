#pragma once

#include "pc/linux/terminal/terminal.h"

namespace zok {

// Runs the user's interactive shell ($SHELL, else /bin/sh) on the terminal in its normal
// mode, with the environment, standard input and standard output inherited, and waits for it.
void run_shell(Terminal& terminal);

}  // namespace zok
