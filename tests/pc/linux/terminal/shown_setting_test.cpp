#include "pc/linux/terminal/shown_setting.h"

#include <gtest/gtest.h>

#include <string>

namespace zok {
namespace {

using namespace std::string_literals;

// One rule for every text from outside (settings, TERM, server names and messages, the
// title): what would act on the terminal or turn the text about where it is shown is escaped.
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
       "csi \\xc2\\x9b2J"},                                          // U+009B, a terminal's one-byte CSI
      {"st \xc2\x9c osc \xc2\x9d", "st \\xc2\\x9c osc \\xc2\\x9d"},  // U+009C, U+009D: C1's ST and OSC
      // Unicode's format characters and its line and paragraph separators: they reorder,
      // hide or break what is shown around them.
      {"epson\xe2\x80\xae.prn", "epson\\xe2\\x80\\xae.prn"},  // U+202E right-to-left override
      {"a\xe2\x80\xa8"
       "b\xe2\x80\xa9"
       "c",
       "a\\xe2\\x80\\xa8b\\xe2\\x80\\xa9c"},                                             // U+2028, U+2029
      {"\xef\xbb\xbfq", "\\xef\\xbb\\xbfq"},                                             // U+FEFF byte order mark
      {"zero\xe2\x80\x8bwidth\xe2\x80\x8f", "zero\\xe2\\x80\\x8bwidth\\xe2\\x80\\x8f"},  // U+200B, U+200F
      {"\xe2\x81\xa0\xe2\x81\xa4\xe2\x81\xa6\xe2\x81\xa9",
       "\\xe2\\x81\\xa0\\xe2\\x81\\xa4\\xe2\\x81\\xa6\\xe2\\x81\\xa9"},    // U+2060, 2064, 2066, 2069
      {"soft\xc2\xadhyphen \xd8\x9c", "soft\\xc2\\xadhyphen \\xd8\\x9c"},  // U+00AD, U+061C
      {"tag \xf3\xa0\x80\x81", "tag \\xf3\\xa0\\x80\\x81"},                // U+E0001, a language tag
      // Their neighbours stand: a no-break space, a hyphen, a dash, a joiner's neighbour.
      {"\xc2\xa0\xe2\x80\x90\xe2\x80\x94\xe2\x80\xa7\xe2\x81\x9f",
       "\xc2\xa0\xe2\x80\x90\xe2\x80\x94\xe2\x80\xa7\xe2\x81\x9f"},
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
