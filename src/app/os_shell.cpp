// Placeholder until the shell item lands.
#include "app/os_shell.h"

namespace zok {
void os_shell(Panel&) {}
}  // namespace zok
