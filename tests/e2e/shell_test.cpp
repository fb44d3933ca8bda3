// The shell item end to end: the real program in tmux, the user's shell started from the main
// menu, used, and left, with a private HOME so that only the test's startup files run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/tmux_session.h"
#include "pc/utf8.h"
#include "support/pty_program.h"
#include "support/terminal_screen.h"

namespace zok::test {
namespace {

constexpr const char* banner = "ZOK-Print Dos shell               Type EXIT to return....";

// A private directory for HOME and files, removed afterwards.
struct TempDir {
  std::string path;
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zok-shell-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string write(const std::string& name, const std::string& text, mode_t mode = 0644) const {
    const std::string file = path + "/" + name;
    std::ofstream(file) << text;
    ::chmod(file.c_str(), mode);
    return file;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

std::vector<std::string> lines(const std::string& screen) {
  std::vector<std::string> out;
  std::stringstream in(screen);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The screen as a user sees it, from capture-pane -e: each cell's glyph with its colours and
// looks, one line a row. A blank shows only its background and reverse video: how the
// terminal came to paint it (erased or written over) leaves its foreground unseen.
std::string looks(const std::string& escapes, int cols) {
  std::string out;
  for (const std::vector<StyledCell>& row : parse_styled(escapes, cols)) {
    for (const StyledCell& c : row) {
      out += "[" + utf8(c.ch) + " bg " + std::to_string(c.bg) + (c.reverse ? " rev" : "");
      if (c.ch != U' ' || c.reverse)
        out += " fg " + std::to_string(c.fg) + (c.bold ? " bold" : "") + (c.blink ? " blink" : "");
      out += "]";
    }
    out += '\n';
  }
  return out;
}

// The program started with this SHELL (and standard output where `redirect` says), the bar
// moved onto the shell item; `panel` is the screen then, as a user sees it.
struct RunningPanel {
  TmuxSession session;
  int cols;
  std::string plain, panel;
  // `before` is a line the terminal shows before the program starts.
  RunningPanel(const TempDir& home, const std::string& shell, std::vector<std::string> env = {},
               const std::string& redirect = "", const std::string& before = "", int window_cols = 80,
               int window_rows = 25)
      : session(with_home(home, std::move(env)), window_cols, window_rows,
                (before.empty() ? "" : "echo '" + before + "'; ") + "SHELL='" + shell + "' exec '" ZOK_BINARY "'" +
                    redirect),
        cols(window_cols) {
    if (!session.wait_for("oSshell")) throw std::runtime_error("no panel:\n" + session.screen());
    session.keys("End");
    session.settle();
    plain = session.screen();
    panel = looks(session.screen_escapes(), cols);
  }
  static std::vector<std::string> with_home(const TempDir& home, std::vector<std::string> env) {
    env.push_back("HOME=" + home.path);
    return env;
  }
  // After the shell: the panel as it was, the cursor hidden; then Esc ends the program.
  void expect_back_and_leave() {
    EXPECT_TRUE(session.wait_for("oSshell")) << session.screen();
    session.settle();
    EXPECT_EQ(session.screen(), plain);
    EXPECT_EQ(looks(session.screen_escapes(), cols), panel);
    EXPECT_FALSE(session.cursor_visible());
    session.keys("Escape");
    EXPECT_EQ(session.wait_exit(), 0);
  }
};

struct ShellCase {
  const char* name;
  const char* shell;
  const char* prompt;    // the shell's prompt, as the screen shows it (no trailing blank)
  const char* end_text;  // how the user leaves it: typed text, then a key
  const char* end_key;
};

void PrintTo(const ShellCase& c, std::ostream* os) { *os << c.name; }

class EveryShell : public testing::TestWithParam<ShellCase> {};

TEST_P(EveryShell, OpensWithTheBannerRunsACommandAndGivesThePanelBack) {
  const ShellCase& c = GetParam();
  TempDir home;
  // The user's own startup file still runs: bash's prompt comes from it.
  home.write(".bashrc", "PS1='rc> '\n");
  RunningPanel p(home, c.shell, {"PS1=sh> "});

  p.session.keys("S");
  ASSERT_TRUE(p.session.wait_for(c.prompt)) << p.session.screen();
  std::vector<std::string> rows = lines(p.session.screen());
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0], banner);
  EXPECT_EQ(rows[1], c.prompt);
  for (std::size_t r = 2; r < rows.size(); ++r) EXPECT_EQ(rows[r], "") << "row " << r;
  EXPECT_EQ(p.session.cursor_row(), 1);
  EXPECT_EQ(p.session.cursor_col(), static_cast<int>(std::string(c.prompt).size()) + 1);

  p.session.text("echo $((6*7))");
  p.session.keys("Enter");
  EXPECT_TRUE(p.session.wait_for("\n42\n")) << p.session.screen();
  // The banner and what the shell writes come out light green on black, as on the PC.
  const StyledScreen styled = p.session.cells();
  for (int row : {0, 2}) {
    EXPECT_EQ(styled[row][0].fg, 10) << "row " << row;
    EXPECT_EQ(styled[row][0].bg, 0) << "row " << row;
  }
  // Ctrl-C belongs to the shell: it ends the command, and the panel lives on.
  p.session.text("sh -c 'echo sleeping; exec sleep 60'");
  p.session.keys("Enter");
  ASSERT_TRUE(p.session.wait_for("\nsleeping\n")) << p.session.screen();
  p.session.keys("C-c");
  p.session.text("echo alive-$((6*7))");
  p.session.keys("Enter");
  EXPECT_TRUE(p.session.wait_for("\nalive-42\n")) << p.session.screen();

  if (*c.end_text != '\0') p.session.text(c.end_text);
  p.session.keys(c.end_key);
  p.expect_back_and_leave();
}

INSTANTIATE_TEST_SUITE_P(Shells, EveryShell,
                         testing::Values(ShellCase{"BashExit", "/usr/bin/bash", "rc>", "EXIT", "Enter"},
                                         ShellCase{"DashExit", "/usr/bin/dash", "sh>", "EXIT", "Enter"},
                                         ShellCase{"BashLowerCaseExit", "/usr/bin/bash", "rc>", "exit", "Enter"},
                                         ShellCase{"DashCtrlD", "/usr/bin/dash", "sh>", "", "C-d"},
                                         // A SHELL that is not an absolute path is not looked up: /bin/sh runs.
                                         ShellCase{"RelativeShellRunsBinSh", "bash", "sh>", "EXIT", "Enter"}),
                         [](const testing::TestParamInfo<ShellCase>& shell_case) { return shell_case.param.name; });

// In a window larger than the PC's screen the panel stands in the middle, but the shell has the
// whole window and writes from its left column on: its screen begins in the window's top-left
// corner, the banner on the top line and the shell's prompt under it, and the panel comes back
// in the middle.
TEST(Shell, InALargerWindowTheShellsScreenBeginsInTheTopLeftCorner) {
  TempDir home;
  RunningPanel p(home, "/usr/bin/dash", {"PS1=sh> "}, "", "", 100, 40);
  ASSERT_GE(lines(p.plain).size(), 8u);
  EXPECT_EQ(lines(p.plain)[7].substr(0, 18), std::string(15, ' ') + " o|") << p.plain;
  p.session.keys("S");
  ASSERT_TRUE(p.session.wait_for("sh>")) << p.session.screen();
  std::vector<std::string> rows = lines(p.session.screen());
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0], banner) << p.session.screen();
  EXPECT_EQ(rows[1], "sh>") << p.session.screen();
  for (std::size_t r = 2; r < rows.size(); ++r) EXPECT_EQ(rows[r], "") << "row " << r;
  EXPECT_EQ(p.session.cursor_row(), 1);
  EXPECT_EQ(p.session.cursor_col(), 4);
  p.session.text("EXIT");
  p.session.keys("Enter");
  p.expect_back_and_leave();
}

TEST(Shell, WithStandardOutputInAFileTheBannerAndTheShellsOutputGoThere) {
  TempDir home;
  RunningPanel p(home, "/usr/bin/dash", {"PS1=sh> "}, " > '" + home.path + "/out'");
  p.session.keys("S");
  // The prompt goes to standard error, on the cleared screen's top line.
  ASSERT_TRUE(p.session.wait_for("sh>")) << p.session.screen();
  EXPECT_EQ(lines(p.session.screen())[0], "sh>");
  p.session.text("echo into-the-file");
  p.session.keys("Enter");
  p.session.text("EXIT");
  p.session.keys("Enter");
  p.expect_back_and_leave();
  EXPECT_EQ(home.read("out"), std::string(banner) + "\ninto-the-file\n");
}

TEST(Shell, AShellThatStopsItselfGoesOnAtOnce) {
  TempDir home;
  home.write(".bashrc", "PS1='rc> '\n");
  RunningPanel p(home, "/usr/bin/bash");
  p.session.keys("S");
  ASSERT_TRUE(p.session.wait_for("rc>")) << p.session.screen();
  // With no job control above it but the waiting panel, it would stay stopped for good.
  p.session.text("suspend");
  p.session.keys("Enter");
  p.session.text("echo resumed-$((6*7))");
  p.session.keys("Enter");
  EXPECT_TRUE(p.session.wait_for("\nresumed-42\n")) << p.session.screen();
  p.session.text("EXIT");
  p.session.keys("Enter");
  p.expect_back_and_leave();
}

TEST(Shell, RunsInAProcessGroupOfItsOwnThatHoldsTheTerminalWithNoSignalIgnoredOrBlocked) {
  TempDir home;
  // Fields 5 and 8 of /proc/PID/stat: the process group and the terminal's foreground group.
  // The shell reads its own signal masks with builtins: while it waits for a command it has
  // started, dash blocks every signal, and a grep of its status would see that.
  const std::string shell =
      home.write("report",
                 "#!/bin/sh\n"
                 "{ cut -d' ' -f5,8 /proc/$$/stat; cut -d' ' -f5 /proc/$PPID/stat;\n"
                 "  while read -r key value; do\n"
                 "    case $key in SigBlk:|SigIgn:) printf '%s\\t%s\\n' \"$key\" \"$value\";; esac\n"
                 "  done < /proc/$$/status; } > \"$HOME/seen\"\n",
                 0755);
  RunningPanel p(home, shell);
  p.session.keys("S");
  p.expect_back_and_leave();
  const std::vector<std::string> seen = lines(home.read("seen"));
  ASSERT_EQ(seen.size(), 4u) << home.read("seen");
  std::stringstream groups(seen[0]);
  std::string group, foreground;
  groups >> group >> foreground;
  EXPECT_EQ(group, foreground);
  EXPECT_NE(group, seen[1]);
  EXPECT_EQ(seen[2], "SigBlk:\t0000000000000000");
  // Signals 1-31; glibc's spawn leaves its own two (32, 33) ignored, as for every program it starts.
  EXPECT_EQ(std::stoull(seen[3].substr(std::string("SigIgn:\t").size()), nullptr, 16) & 0x7FFFFFFF, 0u) << seen[3];
}

TEST(Shell, AShellThatCannotBeStartedGivesThePanelBackAtOnce) {
  TempDir home;
  // Executable, but neither a program nor a script the kernel can start.
  const std::string shell = home.write("not-a-shell", std::string("\x01\x02\x03\n", 4), 0755);
  RunningPanel p(home, shell);
  p.session.keys("S");
  p.expect_back_and_leave();
}

TEST(Shell, AShellScriptWithoutAFirstLineRunsAsTheSystemShellRunsIt) {
  TempDir home;
  // No "#!": the kernel cannot start it, and a shell would hand it to /bin/sh.
  const std::string shell = home.write("wrapper", "echo wrapper-ran\nPS1='w> ' exec /usr/bin/dash -i\n", 0755);
  RunningPanel p(home, shell);
  p.session.keys("S");
  ASSERT_TRUE(p.session.wait_for("wrapper-ran\nw>")) << p.session.screen();
  EXPECT_EQ(lines(p.session.screen())[0], banner);
  p.session.text("echo $((6*7))");
  p.session.keys("Enter");
  EXPECT_TRUE(p.session.wait_for("\n42\n")) << p.session.screen();
  p.session.text("exit");
  p.session.keys("Enter");
  p.expect_back_and_leave();
}

// What the user's ENV is in the shell and in a program started from it, and whether the
// shell read the file it names, with the shell taught EXIT.
struct EnvCase {
  const char* name;
  const char* shell;
  const char* env;        // the user's ENV, or null for none
  const char* rc;         // $HOME/rc, and bash's .bashrc
  const char* prompt;     // "rc>" when the shell read its file
  const char* seen;       // the shell's ENV, and its child's
  const char* exit_says;  // what typing EXIT shows when it does not end the shell
};

void PrintTo(const EnvCase& c, std::ostream* os) { *os << c.name; }

class UsersEnv : public testing::TestWithParam<EnvCase> {};

TEST_P(UsersEnv, TheShellReadsTheUsersFileKnowsEXITAndPassesOnTheUsersEnv) {
  const EnvCase& c = GetParam();
  TempDir home;
  home.write("rc", c.rc);
  home.write(".bashrc", c.rc);
  std::vector<std::string> env = {"PS1=sh> "};
  if (c.env != nullptr) env.push_back(std::string("ENV=") + c.env);
  RunningPanel p(home, c.shell, env);
  p.session.keys("S");
  ASSERT_TRUE(p.session.wait_for(std::string("\n") + c.prompt)) << p.session.screen();
  p.session.text("echo \"[${ENV-unset}]\" \"$(sh -c 'echo \"[${ENV-unset}]\"')\"");
  p.session.keys("Enter");
  EXPECT_TRUE(p.session.wait_for(std::string("\n") + c.seen + "\n")) << p.session.screen();
  p.session.text("EXIT");
  p.session.keys("Enter");
  if (*c.exit_says != '\0') {
    EXPECT_TRUE(p.session.wait_for(std::string("\n") + c.exit_says + "\n")) << p.session.screen();
    p.session.text("exit");
    p.session.keys("Enter");
  }
  p.expect_back_and_leave();
}

INSTANTIATE_TEST_SUITE_P(
    Shells, UsersEnv,
    testing::Values(
        // The shell expands ENV before it opens the file; the user's setting is what
        // programs started from the shell get.
        EnvCase{"DashWithTheUsersEnv", "/usr/bin/dash", "$HOME/rc", "PS1='rc> '\n", "rc>", "[$HOME/rc] [$HOME/rc]", ""},
        EnvCase{"DashWithoutEnv", "/usr/bin/dash", nullptr, "PS1='rc> '\n", "sh>", "[unset] [unset]", ""},
        // The user's own definitions come after the panel's.
        EnvCase{"DashWithTheUsersOwnEXIT", "/usr/bin/dash", "$HOME/rc", "PS1='rc> '\nEXIT() { echo my-own-EXIT; }\n",
                "rc>", "[$HOME/rc] [$HOME/rc]", "my-own-EXIT"},
        // bash reads no ENV: it is given none.
        EnvCase{"BashWithoutEnv", "/usr/bin/bash", nullptr, "PS1='rc> '\n", "rc>", "[unset] [unset]", ""},
        EnvCase{"BashWithTheUsersEnv", "/usr/bin/bash", "$HOME/rc", "PS1='rc> '\n", "rc>", "[$HOME/rc] [$HOME/rc]",
                ""}),
    [](const testing::TestParamInfo<EnvCase>& env_case) { return env_case.param.name; });

// A full-screen program in the shell (less, vim, man) leaves the alternate screen the shell
// runs on when it ends, and the shell goes on on the normal one.
struct LeavingCase {
  const char* name;
  const char* command;
  const char* ready;  // on the screen once the command has ended and the shell asks again
  const char* after;  // the terminal's second line at the end (the rest is blank)
  int cursor_row;     // and where the cursor is then, in column 0
};

void PrintTo(const LeavingCase& c, std::ostream* os) { *os << c.name; }

class FullScreenProgram : public testing::TestWithParam<LeavingCase> {};

TEST_P(FullScreenProgram, ThePanelComesBackOnTheAlternateScreenAndItsEndGivesTheFormerPictureBack) {
  const LeavingCase& c = GetParam();
  TempDir home;
  RunningPanel p(home, "/usr/bin/dash", {"PS1=sh> "}, "", "before the panel");
  EXPECT_TRUE(p.session.alternate_screen());
  p.session.keys("S");
  ASSERT_TRUE(p.session.wait_for("sh>")) << p.session.screen();
  p.session.text(c.command);
  p.session.keys("Enter");
  // EXIT typed before the command has left the alternate screen would be echoed there.
  ASSERT_TRUE(p.session.wait_for(c.ready)) << p.session.screen();
  p.session.text("EXIT");
  p.session.keys("Enter");
  ASSERT_TRUE(p.session.wait_for("oSshell")) << p.session.screen();
  EXPECT_TRUE(p.session.alternate_screen());
  p.expect_back_and_leave();
  EXPECT_EQ(p.session.screen(), std::string("before the panel\n") + c.after + std::string(23, '\n'));
  EXPECT_EQ(p.session.cursor_row(), c.cursor_row);
  EXPECT_EQ(p.session.cursor_col(), 0);
}

INSTANTIATE_TEST_SUITE_P(Leaving, FullScreenProgram,
                         testing::Values(LeavingCase{"Nothing", "true", "sh> true\nsh>", "", 1},
                                         // The shell's last line stays on the normal screen; the cursor is
                                         // where it was at the start.
                                         LeavingCase{"TputRmcup", "tput rmcup", "before the panel\nsh>", "sh> EXIT", 1},
                                         LeavingCase{"Escape1049", "printf '\\033[?1049l'", "before the panel\nsh>",
                                                     "sh> EXIT", 1}),
                         [](const testing::TestParamInfo<LeavingCase>& leaving) { return leaving.param.name; });

// A panel installed set-group-ID or set-user-ID starts the shell with the user's own ids
// alone, the saved ones too: nothing started from it can act as the group or the owner.
struct SetIdCase {
  const char* name;
  mode_t mode;
  uid_t owner;
  gid_t group;
};

void PrintTo(const SetIdCase& c, std::ostream* os) { *os << c.name; }

class SetIdPanel : public testing::TestWithParam<SetIdCase> {};

TEST_P(SetIdPanel, TheShellHasTheUsersIdsOnly) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a set-id copy of the program and running it as nobody takes root";
  const SetIdCase& c = GetParam();
  constexpr uid_t nobody = 65534;
  constexpr gid_t nogroup = 65534;
  TempDir dir;
  ::chmod(dir.path.c_str(), 0777);
  const std::string program = dir.path + "/zokprint";
  std::filesystem::copy_file(ZOK_BINARY, program);
  ASSERT_EQ(::chown(program.c_str(), c.owner, c.group), 0);
  ASSERT_EQ(::chmod(program.c_str(), c.mode), 0);
  // -p: the shell keeps whatever ids it is given.
  const std::string shell =
      dir.write("report", "#!/bin/sh -p\ngrep -E '^(Uid|Gid):' /proc/$$/status > \"$HOME/seen\"\n", 0755);

  PtyProgram panel({program},
                   {"TERM=xterm-256color", "LC_ALL=C.UTF-8", "HOME=" + dir.path, "SHELL=" + shell,
                    "ZOKPRINT_PRINTER=file:" + dir.path + "/printer"},
                   25, 80, std::make_pair(nobody, nogroup));
  TerminalScreen screen(25, 80, [&](std::string_view answer) { panel.answer(answer); });
  panel.on_output = [&](std::string_view bytes) { screen.feed(bytes); };
  ASSERT_TRUE(panel.read_until([&] { return screen.contains("oSshell"); }, std::chrono::seconds(10))) << screen.text(0);
  panel.type("S");
  EXPECT_TRUE(panel.read_until([&] { return !dir.read("seen").empty(); }, std::chrono::seconds(10)));
  ASSERT_TRUE(panel.read_until([&] { return screen.contains("oSshell"); }, std::chrono::seconds(10)));
  panel.type("\x1b");
  const auto exit = panel.wait_exit(std::chrono::seconds(10));
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(describe_status(exit->status), "exit 0");
  EXPECT_EQ(dir.read("seen"), "Uid:\t65534\t65534\t65534\t65534\nGid:\t65534\t65534\t65534\t65534\n");
}

INSTANTIATE_TEST_SUITE_P(SetId, SetIdPanel,
                         testing::Values(SetIdCase{"SetGroupIdLp", 02755, 0, 7},
                                         SetIdCase{"SetUserIdDaemon", 04755, 1, 0}),
                         [](const testing::TestParamInfo<SetIdCase>& set_id) { return set_id.param.name; });

}  // namespace
}  // namespace zok::test
