#include "pc/linux/terminal/terminal_title.h"

#include <gtest/gtest.h>

#include <string>

namespace zok {
namespace {

TEST(TerminalTitle, StatusLineWhereThereIsOneTheXtermTitleWhereTakenNothingElsewhere) {
  struct Case {
    const char* terminal;
    TitleCapabilities caps;
    const char* show;
    const char* change;  // to another title, ours standing
    const char* give_back;
  };
  const Case cases[] = {
      // tmux-256color: tsl=\E]0; fsl=^G dsl=\E]0;^G
      {"tmux",
       {"\x1b]0;", "\x07", "\x1b]0;\x07", false},
       "\x1b[22;0t\x1b]0;ZOK-Printer: cups:fx\x07",
       "\x1b]0;ZOK-Printer: cups:fx\x07",
       "\x1b[23;0t"},
      // xterm-256color: no status line, XT
      {"xterm",
       {"", "", "", true},
       "\x1b[22;0t\x1b]2;ZOK-Printer: cups:fx\x1b\\",
       "\x1b]2;ZOK-Printer: cups:fx\x1b\\",
       "\x1b[23;0t"},
      // a status line of a terminal's own, at column 0
      {"hardware status line",
       {"\x1b[1$}\x1b[H", "\x1b[0$}", "\x1b[0$~", false},
       "\x1b[1$}\x1b[HZOK-Printer: cups:fx\x1b[0$}",
       "\x1b[1$}\x1b[HZOK-Printer: cups:fx\x1b[0$}",
       "\x1b[0$~"},
      {"a status line without a way to hide it",
       {"\x1b_", "\x1b\\", "", false},
       "\x1b_ZOK-Printer: cups:fx\x1b\\",
       "\x1b_ZOK-Printer: cups:fx\x1b\\",
       ""},
      // rxvt-unicode and st: a status line by OSC, but no title stack to give the user's back
      {"rxvt-unicode", {"\x1b]2;", "\x07", "", false, false}, "", "", ""},
      {"xterm title without a stack", {"", "", "", true, false}, "", "", ""},
      // linux, vt100, screen-256color: neither
      {"linux", {"", "", "", false}, "", "", ""},
      {"tsl without fsl", {"\x1b]0;", "", "", false}, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal);
    const TitleStrings strings = title_strings("ZOK-Printer: cups:fx", c.caps);
    EXPECT_EQ(strings.show, c.show);
    EXPECT_EQ(strings.change, c.change);
    EXPECT_EQ(strings.give_back, c.give_back);
  }
}

// The sequence's last guard: what the program shows from outside comes escaped already (a
// backslash doubled); a character that would have been escaped, left in, becomes '?': C0,
// DEL, C1 (ST and OSC, in UTF-8), a format character, a byte that is not UTF-8.
TEST(TerminalTitle, ControlCharactersInTheTitleCannotEndOrLeaveTheSequence) {
  struct Case {
    std::string title;
    std::string shown;
  };
  const Case cases[] = {
      {"ZOK-Printer: file:/tmp/\x07\x1b]2;pwned\x1b\\\x7f\n", "ZOK-Printer: file:/tmp/??]2;pwned?\\??"},
      {"ZOK-Printer: cups:q\xc2\x9c\xc2\x9d"
       "0;pwned",
       "ZOK-Printer: cups:q??0;pwned"},
      {"ZOK-Printer: cups:\xe2\x80\xaeq\xe2\x80\xa8\xff", "ZOK-Printer: cups:?q??"},
      {"ZOK-Printer: file:/tmp/a\\x1b\\\\b \xe2\x82\xac", "ZOK-Printer: file:/tmp/a\\x1b\\\\b \xe2\x82\xac"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    const TitleStrings strings = title_strings(c.title, {"", "", "", true});
    EXPECT_EQ(strings.show, "\x1b[22;0t\x1b]2;" + c.shown + "\x1b\\");
  }
}

}  // namespace
}  // namespace zok
