#pragma once

#include <string>
#include <string_view>

namespace zok {

// A text from outside (a setting, TERM, a server's names and messages, the title) as the
// program shows it: control characters (C0, DEL and C1), Unicode's format characters and
// line and paragraph separators (U+202E, U+200B, U+FEFF, U+2028, ...), bytes that are not
// UTF-8 and the backslash written byte by byte as \x1b, \xe2\x80\xae, \xff and \\, so that
// no text can move the cursor, set the title, clear the screen or turn a line about; a text
// longer than 200 characters is cut there and followed by "... (N bytes)".
std::string shown_setting(std::string_view text);

// Whether shown_setting writes the character as an escape: C0, DEL, C1, a format character,
// a line or paragraph separator.
bool escaped_when_shown(char32_t code_point);

}  // namespace zok
