#pragma once

#include "pc/linux/terminal/terminal_title.h"

namespace zok {

// The title capabilities of the terminal type's terminfo entry, read on their own so that
// the renderer's reading of it stays as it is; none for a type terminfo does not know.
// `tty` is the terminal.
TitleCapabilities title_capabilities(const char* term, int tty);

}  // namespace zok
