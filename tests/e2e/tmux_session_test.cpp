// The harness itself: what a test types arrives, what the program shows, its exit status and
// its last screen come back.
#include "e2e/tmux_session.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace zok::test {
namespace {

TEST(TmuxSession, TypesReadsAndReportsTheExitStatus) {
  TmuxSession s({"GREETING=hello"}, 40, 10,
                "printf '%s %s\\n' \"$GREETING\" \"$TERM\"; read line; echo \"got $line\"; exit 3");
  ASSERT_TRUE(s.wait_for("hello xterm-256color")) << s.screen();
  s.text("a b");
  s.keys("Enter");
  EXPECT_EQ(s.wait_exit(), 3);
  // The last screen stays as the program left it.
  EXPECT_EQ(s.screen(), "hello xterm-256color\na b\ngot a b\n\n\n\n\n\n\n");
  EXPECT_EQ(s.cursor_row(), 3);
  EXPECT_EQ(s.cursor_col(), 0);
}

TEST(TmuxSession, ReportsTheCursorAndAttributes) {
  TmuxSession s({}, 40, 10, "printf 'ab\\033[1;31mred\\033[0m\\033[3;5H\\033[?25l'; exec sleep 30");
  ASSERT_TRUE(s.wait_for("abred"));
  s.settle();
  EXPECT_EQ(s.cursor_row(), 2);
  EXPECT_EQ(s.cursor_col(), 4);
  EXPECT_FALSE(s.cursor_visible());
  EXPECT_NE(s.screen_escapes().find("\033[1m\033[31mred"), std::string::npos) << s.screen_escapes();
  EXPECT_EQ(s.wait_exit(0.2), -1);
  // The pid is the program's own when the command execs it.
  ASSERT_EQ(::kill(s.pid(), SIGTERM), 0);
  EXPECT_EQ(s.wait_exit(), 128 + SIGTERM);
}

TEST(TmuxSession, CtrlCReachesTheProgramAlone) {
  TmuxSession s({}, 40, 10, "trap 'echo caught; exit 7' INT; echo ready; while :; do sleep 0.05; done");
  ASSERT_TRUE(s.wait_for("ready"));
  s.keys("C-c");
  EXPECT_EQ(s.wait_exit(), 7);
  EXPECT_TRUE(s.wait_for("caught"));
}

}  // namespace
}  // namespace zok::test
