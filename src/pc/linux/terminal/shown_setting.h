#pragma once

#include <string>
#include <string_view>

namespace zok {

// A setting as a message on the terminal shows it: control characters (C0, DEL and C1),
// bytes that are not UTF-8 and the backslash written as \x1b, \xff and \\, so that no value
// can move the cursor, set the title or clear the screen; a value longer than 200
// characters is cut there and followed by "... (N bytes)".
std::string shown_setting(std::string_view text);

}  // namespace zok
