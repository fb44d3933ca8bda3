// Placeholder until the shell lands.
#include "pc/linux/shell.h"

namespace zok {
void run_shell(Terminal&) {}
}  // namespace zok
