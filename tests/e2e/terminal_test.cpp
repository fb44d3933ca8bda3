// The real terminal of the program: signals that end it or stop it, a window too small,
// no terminal at all, and an idle panel that makes no system calls.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "e2e/tmux_session.h"
#include "support/pty_program.h"
#include "support/temp_dir.h"
#include "support/terminal_screen.h"

namespace zok::test {
namespace {

const std::string binary = ZOK_BINARY;
const std::string start_command = "printf 'before the panel\\n'; exec '" + binary + "'";
const std::string before = "before the panel" + std::string(24, '\n');

void expect_terminal_given_back(TmuxSession& s) {
  EXPECT_EQ(s.screen(), before);
  EXPECT_EQ(s.cursor_row(), 1);
  EXPECT_EQ(s.cursor_col(), 0);
  EXPECT_TRUE(s.cursor_visible());
}

// Which menu row the bar (white on red) is on.
int bar_row(TmuxSession& s) {
  const StyledScreen cells = s.cells();
  for (int r = 10; r <= 19; ++r)
    if (cells[r][33].bg == 1 && cells[r][33].fg == 15) return r;
  return -1;
}

struct Ending {
  const char* name;
  int sig;
  const char* typed;  // the key that raises it, or null: sent to the program
  friend void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }
};

class EndedBySignal : public ::testing::TestWithParam<Ending> {};

TEST_P(EndedBySignal, EndsAtOnceWithTheTerminalRestored) {
  TmuxSession s({}, 80, 25, start_command);
  ASSERT_TRUE(s.wait_for("Master Control Center")) << s.screen();
  const int sig = GetParam().sig;
  if (GetParam().typed != nullptr) {
    s.keys(GetParam().typed);
  } else {
    ASSERT_EQ(::kill(s.pid(), sig), 0);
  }
  EXPECT_EQ(s.wait_exit(), 128 + sig);
  expect_terminal_given_back(s);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedBySignal,
                         ::testing::Values(Ending{"CtrlC", SIGINT, "C-c"}, Ending{"Quit", SIGQUIT, nullptr},
                                           Ending{"Term", SIGTERM, nullptr}, Ending{"Hangup", SIGHUP, nullptr}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Terminal, CtrlZStopsWithTheTerminalRestoredAndRepaintsOnFg) {
  // A shell with job control, as the user has.
  TmuxSession s({"PS1=$ "}, 80, 25, "exec bash --norc --noprofile -i");
  ASSERT_TRUE(s.wait_for("$"));
  s.text("clear; echo before the panel; '" + binary + "'");
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("Master Control Center")) << s.screen();
  s.keys("Down");
  // Seen acted on first: a key the panel has not read by the time it stops goes to the shell.
  ASSERT_TRUE(s.wait_until([&] { return bar_row(s) == 11; }));
  s.keys("C-z");
  ASSERT_TRUE(s.wait_for("Stopped")) << s.screen();
  EXPECT_EQ(s.screen().find("ZOK-Printer"), std::string::npos) << s.screen();
  EXPECT_EQ(s.screen().rfind("before the panel", 0), 0u) << s.screen();
  EXPECT_TRUE(s.cursor_visible());

  s.text("fg");
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("Master Control Center")) << s.screen();
  EXPECT_TRUE(s.wait_until([&] { return bar_row(s) == 11; }));
  EXPECT_FALSE(s.cursor_visible());
  s.keys("Down");
  EXPECT_TRUE(s.wait_until([&] { return bar_row(s) == 12; }));
  s.keys("Escape");
  ASSERT_TRUE(s.wait_for("$ ", 10));
  s.text("exit $?");
  s.keys("Enter");
  EXPECT_EQ(s.wait_exit(), 0);
}

// A process's parent and state (R, S, T for stopped...), from /proc.
std::pair<pid_t, char> parent_and_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto end = line.rfind(')');
  if (end == std::string::npos) return {0, '?'};
  std::istringstream rest(line.substr(end + 1));
  char state = '?';
  pid_t parent = 0;
  rest >> state >> parent;
  return {parent, state};
}

// The program's process among the descendants of `root`, or 0.
pid_t program_under(pid_t root) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path() / "exe", error) != binary) continue;
    const pid_t pid = std::stoi(name);
    for (pid_t p = pid; p > 1; p = parent_and_state(p).first)
      if (p == root) return pid;
  }
  return 0;
}

// Started from a script (bash -c), the panel shares its job with that bash, which stops at
// Ctrl-Z at once: the job shell may take the terminal back while the panel still gives it
// back, and fg may come before the panel has stopped. Everything on one CPU makes such
// interleavings likely. On every round the panel stops with the terminal given back, and comes
// back on fg; at the end the script goes on. (Where the job shell was first, its "Stopped"
// line went to the panel's screen and is gone with it: the test types fg without it.)
TEST(Terminal, CtrlZAndFgFromAScriptStopAndResumeTheirWayWhateverTheOrder) {
  cpu_set_t cpus;
  ASSERT_EQ(::sched_getaffinity(0, sizeof cpus, &cpus), 0);
  int cpu = CPU_SETSIZE - 1;
  while (cpu > 0 && !CPU_ISSET(cpu, &cpus)) --cpu;
  TmuxSession s({"PS1=$ "}, 80, 25, "exec taskset -c " + std::to_string(cpu) + " bash --norc --noprofile -i");
  ASSERT_TRUE(s.wait_for("$"));
  const pid_t shell = s.pid();
  s.text("bash -c \"'" + binary + "'; echo script went on\"");
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("Master Control Center")) << s.screen();
  pid_t panel = 0;
  ASSERT_TRUE(s.wait_until([&] { return (panel = program_under(shell)) > 0; }));
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    s.keys("C-z");
    ASSERT_TRUE(s.wait_until([&] {
      return parent_and_state(panel).second == 'T' && !s.alternate_screen() && s.cursor_visible();
    })) << "state "
        << parent_and_state(panel).second << ":\n"
        << s.screen();
    s.text("fg");
    s.keys("Enter");
    ASSERT_TRUE(s.wait_until([&] {
      return s.alternate_screen() && s.screen().find("Master Control Center") != std::string::npos &&
             !s.cursor_visible();
    })) << "the panel did not come back (state "
        << parent_and_state(panel).second << "):\n"
        << s.screen();
  }
  s.keys("Down");
  EXPECT_TRUE(s.wait_until([&] { return bar_row(s) == 11; })) << s.screen();
  s.keys("Escape");
  EXPECT_TRUE(s.wait_for("script went on")) << s.screen();
}

TEST(Terminal, CtrlZWithNoShellToStopForComesBackAtOnce) {
  // Run straight from the pane, the program's process group has no job control above it.
  TmuxSession s({}, 80, 25, start_command);
  ASSERT_TRUE(s.wait_for("Master Control Center")) << s.screen();
  s.keys("C-z");
  s.keys("Down");
  EXPECT_TRUE(s.wait_until([&] { return bar_row(s) == 11; })) << s.screen();
  s.keys("Escape");
  EXPECT_EQ(s.wait_exit(), 0);
  expect_terminal_given_back(s);
}

TEST(Terminal, CtrlSAndCtrlQAreKeysThatDoNothingNotFlowControl) {
  TmuxSession s({}, 80, 25, start_command);
  ASSERT_TRUE(s.wait_for("Master Control Center")) << s.screen();
  s.keys("C-s");
  s.keys("Down");
  EXPECT_TRUE(s.wait_until([&] { return bar_row(s) == 11; })) << "the screen froze: " << s.screen();
  s.keys("C-q");
  s.keys("Escape");
  EXPECT_EQ(s.wait_exit(), 0);
  expect_terminal_given_back(s);
}

TEST(Terminal, TooSmallAWindowShowsANoticeAndKeysWait) {
  TmuxSession s({}, 80, 25, start_command);
  ASSERT_TRUE(s.wait_for("Master Control Center")) << s.screen();
  s.resize(70, 20);
  ASSERT_TRUE(s.wait_for("needs a window of at least 80x24")) << s.screen();
  EXPECT_EQ(s.screen().find("Master Control Center"), std::string::npos);
  s.keys("Down");
  s.settle();
  EXPECT_NE(s.screen().find("needs a window"), std::string::npos);

  s.resize(80, 25);
  ASSERT_TRUE(s.wait_for("Master Control Center")) << s.screen();
  // The key typed meanwhile is taken now.
  EXPECT_TRUE(s.wait_until([&] { return bar_row(s) == 11; }));
  s.keys("Escape");
  EXPECT_EQ(s.wait_exit(), 0);
}

TEST(Terminal, StartsInATooSmallWindowWithTheNotice) {
  TmuxSession s({}, 60, 20, start_command);
  ASSERT_TRUE(s.wait_for("ZOK-Printer needs a window of at least 80x24")) << s.screen();
  s.resize(80, 25);
  ASSERT_TRUE(s.wait_for("Master Control Center")) << s.screen();
  s.keys("Escape");
  EXPECT_EQ(s.wait_exit(), 0);
}

TEST(Terminal, UnknownTerminalTypeIsToldWithStatusTwo) {
  TmuxSession s({"TERM=no-such-terminal"}, 80, 25);
  EXPECT_EQ(s.wait_exit(), 2);
  EXPECT_NE(s.screen().find("zokprint: the terminal type \"no-such-terminal\" is not known"), std::string::npos)
      << s.screen();
}

// A TERM that holds controls is told escaped, a long one cut: neither reaches the terminal
// as it is (the first would set its title).
TEST(Terminal, AnUnknownTerminalTypeIsToldWithItsControlsEscapedAndCut) {
  const std::string long_term(5000, 't');
  struct Case {
    std::string term;
    std::string told;
  };
  const Case cases[] = {
      {"\x1b]0;pwned\x07", "the terminal type \"\\x1b]0;pwned\\x07\" is not known"},
      {long_term, "the terminal type \"" + std::string(200, 't') + "... (5000 bytes)\" is not known"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    PtyProgram program({binary}, {"TERM=" + c.term});
    const auto exit = program.wait_exit(milliseconds(10000));
    ASSERT_TRUE(exit);
    EXPECT_EQ(describe_status(exit->status), "exit 2");
    EXPECT_EQ(program.output(), "zokprint: " + c.told + "\r\n");
  }
}

TEST(Terminal, StandardOutputRedirectedLeavesThePanelOnTheTerminal) {
  const std::string out =
      (std::filesystem::temp_directory_path() / ("zok-stdout-" + std::to_string(::getpid()))).string();
  TmuxSession s({}, 80, 25, "exec '" + binary + "' > '" + out + "'");
  ASSERT_TRUE(s.wait_for("Master Control Center")) << s.screen();
  s.keys("Escape");
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_EQ(std::filesystem::file_size(out), 0u);
  std::filesystem::remove(out);
}

TEST(Terminal, WithoutAnyTerminalTellsWhyAndEndsWithStatusTwo) {
  // A session of its own has no controlling terminal, and standard input is /dev/null.
  int err[2];
  ASSERT_EQ(::pipe(err), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  char* argv[] = {const_cast<char*>(binary.c_str()), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, binary.c_str(), &actions, &attr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(err[1]);
  std::string message;
  char buf[256];
  ssize_t n;
  while ((n = ::read(err[0], buf, sizeof buf)) > 0) message.append(buf, static_cast<std::size_t>(n));
  ::close(err[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(message, "zokprint: no terminal: standard input is not a terminal and /dev/tty cannot be opened\n");
}

// strace on the program while a test does something to it.
class Trace {
 public:
  explicit Trace(int pid)
      : pid_(pid),
        file_((std::filesystem::temp_directory_path() / ("zok-strace-" + std::to_string(::getpid()))).string()) {
    const std::string target = std::to_string(pid);
    const char* argv[] = {"strace", "-f", "-qq", "-o", file_.c_str(), "-p", target.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (::posix_spawnp(&strace_, "strace", &actions, nullptr, const_cast<char**>(argv), environ) != 0) strace_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Trace() {
    if (strace_ > 0) stop();
    std::filesystem::remove(file_);
  }
  // Whether strace holds the program now (it cannot everywhere: ptrace may be forbidden).
  bool attached() {
    for (int i = 0; i < 200 && strace_ > 0; ++i) {
      std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
      std::string line;
      while (std::getline(status, line))
        if (line.rfind("TracerPid:", 0) == 0 && std::stoi(line.substr(10)) == strace_) return true;
      int wstatus;
      if (::waitpid(strace_, &wstatus, WNOHANG) == strace_)
        strace_ = -1;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // The system calls made meanwhile, without the one the program was in when strace came.
  std::vector<std::string> stop() {
    ::kill(strace_, SIGINT);
    int wstatus;
    ::waitpid(strace_, &wstatus, 0);
    strace_ = -1;
    std::vector<std::string> calls;
    std::ifstream in(file_);
    std::string line;
    while (std::getline(in, line)) {
      if (line.find("restart_syscall") != std::string::npos || line.find("<detached ...>") != std::string::npos ||
          line.find("+++") != std::string::npos || line.find("---") != std::string::npos)
        continue;
      const std::size_t call = line.find_first_not_of("0123456789 ");  // after the thread's id
      if (call != std::string::npos) calls.push_back(line.substr(call));
    }
    return calls;
  }

 private:
  int pid_;
  std::string file_;
  pid_t strace_ = -1;
};

// Whether the output repeats a character (REP: ESC [ count b).
bool has_repeat(const std::string& out) {
  for (std::size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < out.size() && out[end] >= '0' && out[end] <= '9') ++end;
    if (end > at + 2 && end < out.size() && out[end] == 'b') return true;
  }
  return false;
}

std::string listed(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// An idle panel waits in one blocking poll: no timer, no thread wakes it.
TEST(Terminal, IdlePanelMakesNoSystemCalls) {
  TmuxSession s({}, 80, 25, start_command);
  ASSERT_TRUE(s.wait_for("Master Control Center")) << s.screen();
  s.settle();
  Trace trace(s.pid());
  if (!trace.attached()) GTEST_SKIP() << "strace cannot attach here";
  std::this_thread::sleep_for(std::chrono::seconds(3));  // the time watched
  const auto calls = trace.stop();
  EXPECT_TRUE(calls.empty()) << listed(calls);
  s.keys("Escape");
  EXPECT_EQ(s.wait_exit(), 0);
}

// A key read, one frame written, back to waiting: the moved bar goes out in a single write
// of a few cells.
TEST(Terminal, AKeyIsAnsweredWithOneWriteOfTheChangedCells) {
  TmuxSession s({}, 80, 25, start_command);
  ASSERT_TRUE(s.wait_for("Master Control Center")) << s.screen();
  s.settle();
  Trace trace(s.pid());
  if (!trace.attached()) GTEST_SKIP() << "strace cannot attach here";
  s.keys("Down");
  ASSERT_TRUE(s.wait_until([&] { return bar_row(s) == 11; }));
  s.settle();
  const auto calls = trace.stop();
  std::vector<std::string> writes;
  for (const auto& c : calls)
    if (c.rfind("write(", 0) == 0) writes.push_back(c);
  ASSERT_EQ(writes.size(), 1u) << listed(calls);
  const int bytes = std::stoi(writes[0].substr(writes[0].rfind('=') + 1));
  EXPECT_GT(bytes, 28);  // the two labels at least
  EXPECT_LT(bytes, 200);
  s.keys("Escape");
  EXPECT_EQ(s.wait_exit(), 0);
}

// At the end a terminal with an alternate screen shows again what it showed before the
// start; one without (the Linux console, a VT100) cannot, and is left cleared, the cursor at
// the top, rather than with the panel on it.
struct EndCase {
  const char* term;
  const char* key;
  int status;
  bool picture_back;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.term << " " << c.key; }

class EndOnTerminal : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndOnTerminal, GivesTheFormerPictureBackOrLeavesTheScreenCleared) {
  const EndCase& c = GetParam();
  TmuxSession s({std::string("TERM=") + c.term}, 80, 25, start_command);
  ASSERT_TRUE(s.wait_for("Master Control Center")) << s.screen();
  s.keys(c.key);
  EXPECT_EQ(s.wait_exit(), c.status);
  if (c.picture_back) {
    expect_terminal_given_back(s);
  } else {
    EXPECT_EQ(s.screen(), std::string(24, '\n'));
    EXPECT_EQ(s.cursor_row(), 0);
    EXPECT_EQ(s.cursor_col(), 0);
    EXPECT_TRUE(s.cursor_visible());
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, EndOnTerminal,
                         ::testing::Values(EndCase{"xterm-256color", "Escape", 0, true},
                                           EndCase{"linux", "Escape", 0, false}, EndCase{"vt100", "Escape", 0, false},
                                           EndCase{"ansi", "Escape", 0, false},
                                           EndCase{"linux", "C-c", 128 + SIGINT, false}),
                         [](const auto& p) {
                           std::string name = std::string(p.param.term) + "_" + p.param.key;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// Started on a terminal that is not its controlling terminal (setsid), the panel takes it
// as its own where no other session holds it, so that Ctrl-C reaches it; otherwise it says
// why it cannot run there and ends with status 2.
struct SessionCase {
  const char* name;
  std::vector<std::string> argv;
  bool controlling;    // the terminal is the controlling terminal of the first program's session
  bool panel;          // the panel starts (and Ctrl-C ends it)
  const char* shows;   // on the terminal at the end
  const char* status;  // of the first program
};

void PrintTo(const SessionCase& c, std::ostream* os) { *os << c.name; }

class Session : public ::testing::TestWithParam<SessionCase> {};

TEST_P(Session, TheTerminalBecomesThePanelsOrItRefusesToStart) {
  const SessionCase& c = GetParam();
  TempDir dir;
  PtyProgram program(c.argv, {"TERM=xterm-256color", "LC_ALL=C.UTF-8", "ZOKPRINT_PRINTER=file:" + dir / "printer"}, 25,
                     80, std::nullopt, c.controlling);
  TerminalScreen screen(25, 80, [&](std::string_view answer) { program.answer(answer); });
  program.on_output = [&](std::string_view bytes) { screen.feed(bytes); };
  if (c.panel) {
    ASSERT_TRUE(program.read_until([&] { return screen.contains("Master Control Center"); }, std::chrono::seconds(10)))
        << screen.text(0);
    program.type("\x03");
  }
  const auto exit = program.wait_exit(std::chrono::seconds(5));
  ASSERT_TRUE(exit.has_value()) << "still running; the screen's top line: " << screen.text(0);
  EXPECT_EQ(describe_status(exit->status), c.status);
  EXPECT_TRUE(screen.contains(c.shows)) << screen.text(0) << "\n" << screen.text(1);
  EXPECT_FALSE(screen.alternate_screen());
  EXPECT_TRUE(screen.cursor_visible());
}

// The first frame asks the terminal a question (whether it repeats a line glyph). Ended
// before the answer comes, as over a slow link, the panel waits for it a moment, so that the
// answer is not left for the shell to read as typed text.
TEST(Terminal, EndedBeforeTheTerminalAnswersItTakesTheAnswerFirst) {
  TempDir dir;
  // The shell after it shows what is left to read on the terminal.
  PtyProgram program({"sh", "-c", "'" + binary + "'; stty -icanon -echo min 0 time 3; echo left:; cat -v; echo :end"},
                     {"TERM=xterm-256color", "LC_ALL=C.UTF-8", "ZOKPRINT_PRINTER=file:" + dir / "printer"});
  ASSERT_TRUE(program.read_until([&] { return program.output().find("\x1b[6n") != std::string::npos; },
                                 std::chrono::seconds(10)));
  program.type("\x1b");
  program.read_until_moment(Clock::now() + std::chrono::milliseconds(100));
  program.answer("\x1b[2;61R");
  const auto exit = program.wait_exit(std::chrono::seconds(5));
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(describe_status(exit->status), "exit 0");
  const std::string& out = program.output();
  EXPECT_NE(out.find("left:\r\n:end"), std::string::npos) << out.substr(out.rfind("left:"));
}

// A terminal whose entry says it repeats but that repeats nothing, and leaves the question
// where its cursor is unanswered (or answers what cannot be read): once the answer's time is
// up, the panel repeats nothing more and draws the screen again, so that its boxes are whole.
TEST(Terminal, AQuestionNeverAnsweredEndsTheRepeatsAndTheScreenIsDrawnAgain) {
  TempDir dir;
  PtyProgram program({binary}, {"TERM=xterm-256color", "LC_ALL=C.UTF-8", "ZOKPRINT_PRINTER=file:" + dir / "printer"});
  TerminalScreen repeating(25, 80);
  TerminalScreen plain(25, 80);
  std::string held;  // a sequence cut between two reads
  program.on_output = [&](std::string_view bytes) {
    repeating.feed(bytes);
    held += bytes;
    std::string without;
    std::size_t i = 0;
    for (; i < held.size(); ++i) {
      if (held[i] != '\x1b') {
        without += held[i];
        continue;
      }
      const std::size_t end = held.find_first_not_of("0123456789;?[", i + 1);
      if (end == std::string::npos) break;
      if (held[end] != 'b' || held[i + 1] != '[') without.append(held, i, end + 1 - i);
      i = end;
    }
    held.erase(0, i);
    plain.feed(without);
  };
  ASSERT_TRUE(program.read_until([&] { return program.output().find("\x1b[6n") != std::string::npos; },
                                 std::chrono::seconds(10)));
  EXPECT_TRUE(program.read_until(
      [&] { return repeating.contains("Master Control Center") && plain.cells() == repeating.cells(); },
      std::chrono::seconds(10)))
      << "the screen repeating nothing:\n"
      << plain.text(1) << "\n"
      << plain.text(2);
  // Nothing is repeated after the answer's time.
  const std::size_t drawn_again = program.output().size();
  program.type("\x1b[B");
  program.read_until_quiet(milliseconds(300), milliseconds(5000));
  EXPECT_FALSE(has_repeat(program.output().substr(drawn_again)));
  EXPECT_EQ(plain.cells(), repeating.cells());
  program.type("\x1b");
  ASSERT_TRUE(program.wait_exit(std::chrono::seconds(5)));
}

INSTANTIATE_TEST_SUITE_P(
    Setsid, Session,
    ::testing::Values(SessionCase{"LeadsASessionWithoutATerminal", {binary}, false, true, "", "exit 130"},
                      // Not a session's leader: it starts a session of its own first.
                      SessionCase{"InASessionWithoutATerminal",
                                  {"sh", "-c", "'" + binary + "'; echo status=$?"},
                                  false,
                                  true,
                                  "status=130",
                                  "exit 0"},
                      SessionCase{"OnAnotherSessionsTerminal",
                                  {"setsid", "-w", binary},
                                  true,
                                  false,
                                  "zokprint: the terminal is another session's controlling terminal",
                                  "exit 2"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace zok::test
