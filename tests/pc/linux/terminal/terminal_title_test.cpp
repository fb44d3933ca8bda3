#include "pc/linux/terminal/terminal_title.h"

#include <gtest/gtest.h>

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

TEST(TerminalTitle, ControlCharactersInTheTitleCannotEndOrLeaveTheSequence) {
  const TitleStrings strings = title_strings("ZOK-Printer: file:/tmp/\x07\x1b]2;pwned\x1b\\\x7f\n", {"", "", "", true});
  EXPECT_EQ(strings.show, "\x1b[22;0t\x1b]2;ZOK-Printer: file:/tmp/??]2;pwned?\\??\x1b\\");
}

}  // namespace
}  // namespace zok
