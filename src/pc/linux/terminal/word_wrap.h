#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zok {

// Text in lines of at most `width` characters, broken at blanks: a word is never split
// unless it is longer than a whole line, and then it is cut at the line's end.
std::vector<std::string> wrap_words(std::string_view text, int width);

}  // namespace zok
