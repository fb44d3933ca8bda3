// Where the panel is and what it did, outside the PC's screen: the terminal's title while it
// runs, given back at the end, and the line on standard error for a printer that was not ready.
#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/pty_panel.h"
#include "e2e/tmux_session.h"
#include "support/loopback_listener.h"

namespace zok::test {
namespace {

using std::chrono::milliseconds;

TEST(Title, NamesTheProgramAndThePrinterOnXtermAndIsGivenBackAtTheEnd) {
  PtyPanel panel;
  ASSERT_TRUE(panel.wait_for("Master Control Center"));
  const std::string title = "ZOK-Printer: file:" + panel.printer_file;
  EXPECT_EQ(panel.screen.title(), title);
  const std::string& out = panel.program.output();
  // The user's title goes on xterm's title stack before ours is set.
  const auto push = out.find("\x1b[22;0t");
  const auto set = out.find("\x1b]2;" + title + "\x1b\\");
  ASSERT_NE(set, std::string::npos) << output_tail(out);
  EXPECT_LT(push, set);
  panel.program.type("\x1b");
  const auto exit = panel.program.wait_exit(milliseconds(5000));
  ASSERT_TRUE(exit);
  EXPECT_EQ(describe_status(exit->status), "exit 0");
  // ... and comes off it at the end, once.
  const auto pop = out.find("\x1b[23;0t");
  EXPECT_GT(pop, set) << output_tail(out);
  EXPECT_EQ(out.find("\x1b[23;0t", pop + 1), std::string::npos) << output_tail(out);
  EXPECT_EQ(out.rfind("\x1b]"), set) << output_tail(out);
}

// The printer's name in the title is shown as every text from outside: C1's ST, which would
// end the title, and a right-to-left override are escaped.
TEST(Title, ShowsThePrintersNameEscaped) {
  PtyPanel panel("file:/no-such-folder/q\xc2\x9c\xe2\x80\xae.prn");
  ASSERT_TRUE(panel.wait_for("Master Control Center"));
  EXPECT_EQ(panel.screen.title(), "ZOK-Printer: file:/no-such-folder/q\\xc2\\x9c\\xe2\\x80\\xae.prn");
  panel.program.type("\x1b");
  const auto exit = panel.program.wait_exit(milliseconds(5000));
  ASSERT_TRUE(exit);
  EXPECT_EQ(describe_status(exit->status), "exit 0");
}

// ... nor where it could not be given back: rxvt-unicode and st ignore the title stack.
TEST(Title, NothingOnATerminalWithoutATitleOrWithoutATitleStack) {
  for (const char* term : {"TERM=linux", "TERM=vt100", "TERM=screen-256color", "TERM=rxvt-unicode-256color",
                           "TERM=rxvt-unicode", "TERM=st-256color", "TERM=st"}) {
    SCOPED_TRACE(term);
    PtyPanel panel("", {}, {term});
    ASSERT_TRUE(panel.wait_for("Master Control Center"));
    panel.program.type("\x1b");
    ASSERT_TRUE(panel.program.wait_exit(milliseconds(5000)));
    const std::string& out = panel.program.output();
    EXPECT_EQ(out.find("\x1b]"), std::string::npos) << output_tail(out);
    EXPECT_EQ(out.find("\x1b[22;0t"), std::string::npos) << output_tail(out);
    EXPECT_EQ(out.find("\x1b[23;0t"), std::string::npos) << output_tail(out);
  }
}

// tmux takes the title through its status line (tsl) and keeps a title stack: the pane's
// title is the panel's while it runs and the user's again after it, whichever way it ends.
TEST(Title, TmuxPaneShowsThePanelsTitleAndTheUsersAgainAfterIt) {
  const TempDir home;
  std::ofstream(home / ".asoundrc") << "pcm.!default { type null }\n";
  const std::string printer = home / "printer";
  for (const char* way_out : {"Escape", "C-c"}) {
    SCOPED_TRACE(way_out);
    TmuxSession s({"TERM=tmux-256color", "HOME=" + home.path().string(), "ZOKPRINT_PRINTER=file:" + printer}, 80, 25,
                  std::string("printf '\\033]2;my own title\\033\\\\'; exec '") + ZOK_BINARY + "'");
    ASSERT_TRUE(s.wait_for("Master Control Center")) << s.screen();
    EXPECT_EQ(s.pane_title(), "ZOK-Printer: file:" + printer);
    s.keys(way_out);
    EXPECT_NE(s.wait_exit(), -1);
    EXPECT_TRUE(s.wait_until([&] { return s.pane_title() == "my own title"; })) << s.pane_title();
  }
}

// While the error box stands, the title says why the printer is not ready and how to leave;
// once a check finds it ready, the box closes and the title is the panel's again.
TEST(Title, TellsWhyThePrinterIsNotReadyWhileTheErrorBoxStands) {
  const TempDir home;
  std::ofstream(home / ".asoundrc") << "pcm.!default { type null }\n";
  const std::string folder = home / "later";
  const std::string printer = "file:" + folder + "/out.prn";
  TmuxSession s({"TERM=tmux-256color", "HOME=" + home.path().string(), "ZOKPRINT_PRINTER=" + printer});
  ASSERT_TRUE(s.wait_for("Master Control Center")) << s.screen();
  EXPECT_EQ(s.pane_title(), "ZOK-Printer: " + printer);
  s.keys("I");
  ASSERT_TRUE(s.wait_for(" Make sure printer is ON and ON LINE! ")) << s.screen();
  const std::string why =
      "ZOK-Printer: " + printer + ": not ready: cannot be written: No such file or directory (Ctrl-C quits)";
  EXPECT_TRUE(s.wait_until([&] { return s.pane_title() == why; })) << s.pane_title();
  std::filesystem::create_directory(folder);
  s.keys("Space");
  EXPECT_TRUE(s.wait_until([&] { return std::filesystem::exists(folder + "/out.prn"); }));
  EXPECT_TRUE(s.wait_until([&] { return s.pane_title() == "ZOK-Printer: " + printer; })) << s.pane_title();
  EXPECT_EQ(s.screen().find(" Make sure printer is ON and ON LINE! "), std::string::npos) << s.screen();
}

constexpr WayOut ways_out[] = {
    {"CtrlC", "\x03", 0, 128 + SIGINT},
    {"Term", nullptr, SIGTERM, 128 + SIGTERM},
    {"HangUp", nullptr, 0, 128 + SIGHUP},
};

class EndLine : public ::testing::TestWithParam<WayOut> {};

// The only way out of the error box is to end the program: the line says why the printer
// was not ready.
TEST_P(EndLine, NamesThePrinterAndWhyItWasNotReadyAfterTheErrorBox) {
  const WayOut& way = GetParam();
  ClosedPort closed;
  TempDir outside;
  const std::string device = outside / "lp0";
  const std::string refusing = "socket://127.0.0.1:" + std::to_string(closed.port());
  struct Case {
    std::string printer;
    std::vector<std::string> env;
    std::string told;
  };
  std::vector<Case> cases = {
      {device, {}, "zokprint: " + device + " was not ready: off or not there\n"},
      {refusing, {}, "zokprint: " + refusing + " was not ready: refused\n"},
  };
  // Nothing to be found: no setting, no device, and a CUPS server that refuses.
  if (!std::filesystem::exists("/dev/lp0") && !std::filesystem::exists("/dev/usb/lp0")) {
    cases.push_back({"",
                     {"ZOKPRINT_PRINTER=", "LPDEST=", "PRINTER=", "CUPS_SERVERROOT=" + outside.path().string(),
                      "CUPS_SERVER=127.0.0.1:" + std::to_string(closed.port())},
                     "zokprint: no printer was found: no -P, no ZOKPRINT_PRINTER, no /dev/lp0 or /dev/usb/lp0, and "
                     "the CUPS server refused the connection\n"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    const std::string told = outside / "stderr";
    PtyPanel panel(c.printer, {"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", ZOK_BINARY, told}, c.env);
    ASSERT_TRUE(panel.wait_for("Master Control Center"));
    panel.program.type("I");
    ASSERT_TRUE(panel.wait_for(" Make sure printer is ON and ON LINE! "));
    end_by(panel, way);
    const auto exit = panel.program.wait_exit(milliseconds(5000));
    ASSERT_TRUE(exit) << "the program did not end";
    EXPECT_EQ(describe_status(exit->status), "exit " + std::to_string(way.status));
    std::ifstream in(told);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.told);
  }
}

// After a check that passed, nothing is added.
TEST_P(EndLine, SaysNothingWhenTheLastCheckPassed) {
  const WayOut& way = GetParam();
  TempDir outside;
  const std::string told = outside / "stderr";
  PtyPanel panel("", {"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", ZOK_BINARY, told});
  ASSERT_TRUE(panel.wait_for("Master Control Center"));
  panel.program.type("I");
  ASSERT_TRUE(panel.wait_printed({0x1B, 0x40}));
  if (way.keys) {
    panel.program.type(way.keys);
  } else if (way.sig) {
    ASSERT_EQ(::kill(panel.program.pid(), way.sig), 0);
  } else {
    panel.program.hang_up();
  }
  const auto exit = panel.program.wait_exit(milliseconds(5000));
  ASSERT_TRUE(exit) << "the program did not end";
  EXPECT_EQ(describe_status(exit->status), "exit " + std::to_string(way.status));
  std::ifstream in(told);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "");
}

INSTANTIATE_TEST_SUITE_P(WaysOut, EndLine, ::testing::ValuesIn(ways_out),
                         [](const ::testing::TestParamInfo<WayOut>& way) { return std::string(way.param.name); });

}  // namespace
}  // namespace zok::test
