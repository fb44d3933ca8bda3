// Text broken into lines at blanks, for the notice on a terminal that is too small.
#include "pc/linux/terminal/word_wrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zok {
namespace {

using Lines = std::vector<std::string>;

TEST(WordWrap, BreaksAtBlanksOnly) {
  const std::string notice = "ZOK-Printer needs a window of at least 80x24: please make it larger. Ctrl-C quits.";
  struct Case {
    std::string text;
    int width;
    Lines lines;
  };
  const Case cases[] = {
      {notice, 82, {notice}},
      {notice, 80, {"ZOK-Printer needs a window of at least 80x24: please make it larger. Ctrl-C", "quits."}},
      {notice, 60, {"ZOK-Printer needs a window of at least 80x24: please make it", "larger. Ctrl-C quits."}},
      {notice, 20, {"ZOK-Printer needs a", "window of at least", "80x24: please make", "it larger. Ctrl-C", "quits."}},
      {notice,
       11,
       {"ZOK-Printer", "needs a", "window of", "at least", "80x24:", "please make", "it larger.", "Ctrl-C", "quits."}},
      // Below the longest word, that word alone is cut at the line's end.
      {"a ZOK-Printer b", 5, {"a", "ZOK-P", "rinte", "r b"}},
      {"  two   blanks  ", 10, {"two blanks"}},
      {"exactly ten", 11, {"exactly ten"}},
      {"", 20, {}},
      {"   ", 20, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(wrap_words(c.text, c.width), c.lines) << c.width << ": " << c.text;
}

}  // namespace
}  // namespace zok
