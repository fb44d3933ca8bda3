#include "pc/linux/terminal/shown_setting.h"

#include <gtest/gtest.h>

#include <string>

namespace zok {
namespace {

using namespace std::string_literals;

TEST(ShownSetting, ControlsBackslashesAndBytesThatAreNotUtf8AreEscaped) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"/dev/usb/lp0", "/dev/usb/lp0"},
      {"\x1b]0;pwned\a\x1b[2J", "\\x1b]0;pwned\\x07\\x1b[2J"},
      {"a\tb\nc\rd\x7f", "a\\x09b\\x0ac\\x0dd\\x7f"},
      {"nul\0here"s, "nul\\x00here"},
      {"C:\\x1b", "C:\\\\x1b"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x96\xa8", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x96\xa8"},  // é € 🖨
      {"csi \xc2\x9b"
       "2J",
       "csi \\xc2\\x9b2J"},                          // U+009B, a terminal's one-byte CSI
      {"\xff\xfe", "\\xff\\xfe"},                    // not UTF-8 at all
      {"\xc3", "\\xc3"},                             // a sequence cut short
      {"\xc3(", "\\xc3("},                           // a lead byte without its follower
      {"\xc0\xaf", "\\xc0\\xaf"},                    // an overlong '/'
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(shown_setting(c.text), c.shown);
  }
}

TEST(ShownSetting, ALongValueIsCutAfter200CharactersAndSaysHowLongItWas) {
  EXPECT_EQ(shown_setting(std::string(200, 'x')), std::string(200, 'x'));
  EXPECT_EQ(shown_setting(std::string(65536, 'x')), std::string(200, 'x') + "... (65536 bytes)");
  // Characters, not bytes, are counted, and an escape is not cut in two.
  std::string euros;
  for (int i = 0; i < 201; ++i) euros += "\xe2\x82\xac";
  EXPECT_EQ(shown_setting(euros), euros.substr(0, 600) + "... (603 bytes)");
  EXPECT_EQ(shown_setting(std::string(201, '\x1b')), [] {
    std::string s;
    for (int i = 0; i < 200; ++i) s += "\\x1b";
    return s + "... (201 bytes)";
  }());
}

}  // namespace
}  // namespace zok
