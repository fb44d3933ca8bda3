#pragma once

#include "pc/linux/terminal/terminal_title.h"

namespace zok {

// The title capabilities of the terminal type (TERM), from its terminfo entry; none for a
// type terminfo does not know.
TitleCapabilities title_capabilities(const char* term);

}  // namespace zok
