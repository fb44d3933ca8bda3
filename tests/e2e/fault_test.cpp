// Faults under the real program: the printer's file going away or refusing to be written
// between commands, a printer device that vanishes, the terminal hanging up and SIGTERM at
// awkward moments. The program never waits longer than a send's time-out, and goes on or
// ends as it should.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "e2e/pty_panel.h"
#include "support/temp_dir.h"

namespace zok::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using test::Clock;

constexpr std::string_view not_ready = "Make sure printer is ON and ON LINE!";

std::size_t bells(const std::string& out) { return static_cast<std::size_t>(std::count(out.begin(), out.end(), '\a')); }

TEST(Faults, PrinterFileRefusedThenRemovedBetweenCommands) {
  PtyPanel panel;
  ASSERT_TRUE(panel.wait_for("Master Control Center"));
  panel.program.type("I");
  ASSERT_TRUE(panel.wait_printed({27, '@'}));

  // A file that cannot be opened for appending. Root writes through any permission bits, so
  // for root a directory takes the file's place.
  const fs::path file = panel.printer_file;
  const bool root = ::geteuid() == 0;
  if (root) {
    fs::rename(file, panel.dir / "kept");
    fs::create_directory(file);
  } else {
    fs::permissions(file, fs::perms::owner_read);
  }
  panel.program.type("I");
  EXPECT_TRUE(panel.wait_for(std::string(not_ready)));

  if (root) {
    fs::remove(file);
    fs::rename(panel.dir / "kept", file);
  } else {
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  }
  panel.program.type(" ");  // the box goes, the status is read again: ready now
  EXPECT_TRUE(panel.wait_printed({27, '@', 27, '@'}));

  fs::remove(file);
  panel.program.type("L");
  ASSERT_TRUE(panel.wait_for("Line Spacing Menu"));
  panel.program.type("1");
  EXPECT_TRUE(panel.wait_printed({27, '0'})) << "the next command goes to a new file";

  panel.program.type("\x1b");
  ASSERT_TRUE(
      panel.program.read_until([&] { return !panel.screen.contains("Line Spacing Menu"); }, milliseconds(20000)));
  panel.program.type("\x1b");
  const auto exit = panel.program.wait_exit(milliseconds(20000));
  ASSERT_TRUE(exit);
  EXPECT_EQ(test::describe_status(exit->status), "exit 0");
  EXPECT_TRUE(panel.given_back());
}

// A parallel-port node whose printer is not there, as when the printer is unplugged: the
// command waits in the readiness box, and when the node itself goes the box simply comes back
// for every key, nothing is created in its place, and SIGTERM still ends the program at once.
TEST(Faults, APrinterDeviceThatVanishesKeepsTheCommandInTheReadinessBox) {
  TempDir nodes;
  const std::string node = nodes / "lp9";
  if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(6, 15)) != 0)
    GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
  if (const int fd = ::open(node.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) {
    ::close(fd);
    GTEST_SKIP() << "this machine has a printer on 6:15";
  } else if (errno == EACCES || errno == EPERM) {
    GTEST_SKIP() << "device nodes may not be opened here: " << std::strerror(errno);
  }
  PtyPanel panel(node);
  ASSERT_TRUE(panel.wait_for("Master Control Center"));
  panel.program.type("I");
  ASSERT_TRUE(panel.wait_for(std::string(not_ready)));
  ASSERT_TRUE(panel.program.read_until([&] { return bells(panel.program.output()) == 1; }, milliseconds(20000)));

  ASSERT_TRUE(fs::remove(node));
  for (std::size_t box = 2; box <= 3; ++box) {
    panel.program.type(" ");
    EXPECT_TRUE(panel.program.read_until([&] { return bells(panel.program.output()) == box; }, milliseconds(20000)))
        << "the readiness box did not come back";
  }
  EXPECT_TRUE(panel.screen.contains(std::string(not_ready)));
  EXPECT_FALSE(fs::exists(node)) << "a device path must never be created";
  EXPECT_TRUE(panel.printed().empty());

  const auto sent = Clock::now();
  ASSERT_EQ(::kill(panel.program.pid(), SIGTERM), 0);
  const auto exit = panel.program.wait_exit(milliseconds(20000));
  ASSERT_TRUE(exit);
  EXPECT_LT(Clock::now() - sent, milliseconds(1000));
  EXPECT_EQ(test::describe_status(exit->status), "exit " + std::to_string(128 + SIGTERM));
  EXPECT_TRUE(panel.given_back());
}

// A key typed once the readiness box shows closes it, however long the program takes to ring
// the bell after showing the box: only the keys typed before the box are thrown away. Here the
// bell's write waits on a full pipe (standard output) while the user, who sees the box, types
// a space and makes the printer ready; the command then goes out.
TEST(Faults, AKeyTypedOnceTheReadinessBoxShowsIsNeverThrownAway) {
  TempDir outside;
  const std::string out = outside / "stdout";
  ASSERT_EQ(::mkfifo(out.c_str(), 0600), 0);
  const int pipe = ::open(out.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(pipe, 0);
  const std::string filler(4096, 'x');
  while (::write(pipe, filler.data(), filler.size()) > 0) {
  }
  const std::string folder = outside / "later";
  const std::string printer = folder + "/printer";
  PtyPanel panel("file:" + printer, {"/bin/sh", "-c", "exec \"$0\" > \"$1\"", ZOK_BINARY, out});
  ASSERT_TRUE(panel.wait_for("Master Control Center"));
  panel.program.type("I");
  ASSERT_TRUE(panel.wait_for(std::string(not_ready)));
  fs::create_directory(folder);
  panel.program.type(" ");
  panel.program.read_until_moment(Clock::now() + milliseconds(200));

  char buf[4096];
  std::string told;
  const auto limit = Clock::now() + milliseconds(20000);
  for (ssize_t n; (n = ::read(pipe, buf, sizeof buf)) > 0 || (bells(told) == 0 && Clock::now() < limit);) {
    if (n > 0) told.append(buf, static_cast<std::size_t>(n));
    if (n <= 0) panel.program.read_until_moment(Clock::now() + milliseconds(10));
  }
  ::close(pipe);
  EXPECT_EQ(bells(told), 1u);
  EXPECT_TRUE(panel.program.read_until(
      [&] {
        std::ifstream in(printer, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {}) == "\x1b@";
      },
      milliseconds(20000)))
      << "the space typed at the box was thrown away";
}

// The moments at which the program is ended: waiting in the main menu, in a prompt with a
// number half typed, in the middle of the chirp, and with its output held by the terminal.
struct Moment {
  const char* name;
  const char* keys;
  std::vector<std::uint8_t> printed;  // by then
  friend void PrintTo(const Moment& m, std::ostream* os) { *os << m.name; }
};
const Moment moments[] = {
    {"MainMenu", "", {}},
    {"HalfTypedPrompt", "L2", {}},
    {"Chirp", "I", {27, '@'}},
    {"OutputHeld", "", {}},
};

struct Ending {
  const char* name;
  int sig;
  bool hang_up;  // the terminal goes away (the window is closed), rather than kill(1)
  friend void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }
};
const Ending endings[] = {{"HangUp", SIGHUP, true}, {"Term", SIGTERM, false}};

class EndedAt : public ::testing::TestWithParam<std::tuple<Moment, Ending>> {};

TEST_P(EndedAt, EndsAtOnceWithStatus128PlusSignalAndOnlyWholeCommandsPrinted) {
  const auto& [moment, ending] = GetParam();
  PtyPanel panel;
  ASSERT_TRUE(panel.wait_for("Master Control Center"));
  panel.program.type(moment.keys);
  if (std::string_view(moment.keys) == "L2") {
    ASSERT_TRUE(panel.wait_for("Enter a number between 0 - 255"));
    panel.program.type("12");
    ASSERT_TRUE(panel.wait_for(": 12"));
  }
  if (std::string_view(moment.name) == "OutputHeld") {
    // Held for sure: a Down key's new bar stays in the terminal.
    panel.program.read_until_quiet(milliseconds(300), milliseconds(5000));
    panel.program.hold_output();
    const std::size_t written = panel.program.output().size();
    panel.program.type("\x1b[B");
    panel.program.read_until_quiet(milliseconds(300), milliseconds(2000));
    ASSERT_EQ(panel.program.output().size(), written) << "the terminal did not hold the output";
  }
  ASSERT_TRUE(panel.wait_printed(moment.printed));

  const auto sent = Clock::now();
  if (ending.hang_up) {
    panel.program.hang_up();
  } else {
    ASSERT_EQ(::kill(panel.program.pid(), ending.sig), 0);
  }
  const auto exit = panel.program.wait_exit(milliseconds(20000));
  ASSERT_TRUE(exit) << "the program did not end";
  EXPECT_LT(Clock::now() - sent, milliseconds(1000));
  EXPECT_EQ(test::describe_status(exit->status), "exit " + std::to_string(128 + ending.sig));
  EXPECT_EQ(panel.printed(), moment.printed);
  if (!ending.hang_up) {
    EXPECT_TRUE(panel.given_back());
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, EndedAt,
                         ::testing::Combine(::testing::ValuesIn(moments), ::testing::ValuesIn(endings)),
                         [](const auto& p) {
                           return std::string(std::get<0>(p.param).name) + "By" + std::get<1>(p.param).name;
                         });

// The terminal's far end stops reading (a stalled ssh connection): the restore cannot be
// written, and the program ends all the same, soon, with the status of its signal.
class EndedWhileStalled : public ::testing::TestWithParam<int> {};

TEST_P(EndedWhileStalled, EndsWithinASecondWithStatus128PlusSignal) {
  const int sig = GetParam();
  PtyPanel panel;
  ASSERT_TRUE(panel.wait_for("Master Control Center"));
  panel.program.read_until_quiet(milliseconds(300), milliseconds(5000));
  panel.program.stall();
  const auto sent = Clock::now();
  ASSERT_EQ(::kill(panel.program.pid(), sig), 0);
  const auto exit = panel.program.wait_exit(milliseconds(5000));
  ASSERT_TRUE(exit) << "the program did not end";
  EXPECT_LT(Clock::now() - sent, milliseconds(1000));
  EXPECT_EQ(test::describe_status(exit->status), "exit " + std::to_string(128 + sig));
}

INSTANTIATE_TEST_SUITE_P(Faults, EndedWhileStalled, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& p) { return std::string(sigabbrev_np(p.param)); });

// The pid of a child of `parent`, or 0.
pid_t child_of(pid_t parent) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    std::string state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent) return static_cast<pid_t>(std::stol(entry.path().filename().string()));
  }
  return 0;
}

// The panel ended while the shell item runs: the shell is hung up with it, as the terminal
// would hang it up, and a line the user types afterwards reaches no shell of the panel's. The
// panel runs as a job of the user's shell (here sh -c), which stays: were the panel the
// session's leader, the system would hang its terminal's jobs up itself.
struct ShellEnding {
  const char* name;
  const char* shell;
  int sig;
  friend void PrintTo(const ShellEnding& e, std::ostream* os) { *os << e.name; }
};
const ShellEnding shell_endings[] = {
    {"ShByTerm", "/bin/sh", SIGTERM},      {"ShByHangUp", "/bin/sh", SIGHUP}, {"BashByTerm", "/bin/bash", SIGTERM},
    {"BashByHangUp", "/bin/bash", SIGHUP}, {"ShByAbort", "/bin/sh", SIGABRT}, {"BashBySegv", "/bin/bash", SIGSEGV},
};

class EndedInTheShell : public ::testing::TestWithParam<ShellEnding> {};

TEST_P(EndedInTheShell, HangsTheShellUpAndEndsWithStatus128PlusSignal) {
  const ShellEnding& ending = GetParam();
  TempDir outside;
  const std::string status_file = outside / "status";
  PtyPanel panel("", {"/bin/sh", "-c", "\"$0\"; echo $? > \"$1\"; exec sleep 60", ZOK_BINARY, status_file},
                 {std::string("SHELL=") + ending.shell, "ENV", "BASH_ENV"});
  ASSERT_TRUE(panel.wait_for("Master Control Center"));
  const pid_t zokprint = child_of(panel.program.pid());
  ASSERT_GT(zokprint, 0);
  panel.program.type("S");
  ASSERT_TRUE(panel.wait_for("Type EXIT to return"));
  pid_t shell = 0;
  ASSERT_TRUE(panel.program.read_until([&] { return (shell = child_of(zokprint)) > 0; }, milliseconds(5000)))
      << "no shell under the panel";
  panel.program.read_until_quiet(milliseconds(300), milliseconds(5000));  // its prompt is out

  const auto sent = Clock::now();
  ASSERT_EQ(::kill(zokprint, ending.sig), 0);
  auto status = [&] {
    std::ifstream in(status_file);
    std::string text;
    std::getline(in, text);
    return text;
  };
  ASSERT_TRUE(panel.program.read_until([&] { return !status().empty(); }, milliseconds(5000)))
      << "the program did not end";
  EXPECT_LT(Clock::now() - sent, milliseconds(1000));
  EXPECT_EQ(status(), std::to_string(128 + ending.sig));
  EXPECT_TRUE(panel.given_back());
  EXPECT_TRUE(panel.program.read_until([&] { return ::kill(shell, 0) != 0; }, milliseconds(2000)))
      << "the shell still runs";

  const std::string witness = outside / "alive";
  panel.program.type("echo alive > " + witness + "\r");
  panel.program.read_until_quiet(milliseconds(300), milliseconds(2000));
  EXPECT_FALSE(fs::exists(witness)) << "a shell of the panel's ran the user's line";
}

INSTANTIATE_TEST_SUITE_P(Faults, EndedInTheShell, ::testing::ValuesIn(shell_endings),
                         [](const auto& p) { return std::string(p.param.name); });

// A printer file that takes the readiness check but refuses the bytes (here: past the size
// the program may write): what the program tells at its end it tells on every way out, after
// the terminal has been given back.
const WayOut ways_out[] = {
    {"Esc", "\x1b", 0, 0},
    {"CtrlC", "\x03", 0, 128 + SIGINT},
    {"Term", nullptr, SIGTERM, 128 + SIGTERM},
    {"HangUp", nullptr, 0, 128 + SIGHUP},
};

class BytesNotWritten : public ::testing::TestWithParam<WayOut> {};

TEST_P(BytesNotWritten, AreToldAtTheEndWhicheverWayItComes) {
  const WayOut& way = GetParam();
  TempDir outside;
  const std::string told = outside / "stderr";
  PtyPanel panel("", {"/bin/sh", "-c", "ulimit -f 1; trap '' XFSZ; exec \"$0\" 2>\"$1\"", ZOK_BINARY, told});
  std::ofstream(panel.printer_file) << std::string(4096, '.');
  ASSERT_TRUE(panel.wait_for("Master Control Center"));
  panel.program.type("I");
  panel.program.read_until_quiet(milliseconds(500), milliseconds(5000));  // the chirp is over

  end_by(panel, way);
  const auto exit = panel.program.wait_exit(milliseconds(5000));
  ASSERT_TRUE(exit) << "the program did not end";
  EXPECT_EQ(test::describe_status(exit->status), "exit " + std::to_string(way.status));
  std::ifstream in(told);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(text,
            "zokprint: 2 bytes for the printer could not be written to " + panel.printer_file + ": File too large\n");
  if (way.keys || way.sig) {
    EXPECT_TRUE(panel.given_back());
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, BytesNotWritten, ::testing::ValuesIn(ways_out),
                         [](const auto& p) { return std::string(p.param.name); });

// A file that refuses every write is not ready at the first command already: the error box
// shows, and no byte is taken for sent. Ended there by SIGTERM, the program says why the
// printer was not ready, as it does at its normal end.
TEST(Faults, AFileThatRefusesEveryWriteShowsTheBoxAtTheFirstCommand) {
  TempDir outside;
  const std::string told = outside / "stderr";
  PtyPanel panel("file:/dev/full", {"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", ZOK_BINARY, told});
  ASSERT_TRUE(panel.wait_for("Master Control Center"));
  panel.program.type("I");
  EXPECT_TRUE(panel.wait_for(std::string(not_ready)));
  EXPECT_TRUE(panel.program.read_until([&] { return bells(panel.program.output()) == 1; }, milliseconds(5000)));

  ASSERT_EQ(::kill(panel.program.pid(), SIGTERM), 0);
  const auto exit = panel.program.wait_exit(milliseconds(5000));
  ASSERT_TRUE(exit) << "the program did not end";
  EXPECT_EQ(test::describe_status(exit->status), "exit " + std::to_string(128 + SIGTERM));
  std::ifstream in(told);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
            "zokprint: file:/dev/full was not ready: cannot be written: No space left on device\n");
}

// Deaths the program does not choose: a signal that kills it, sent from outside, or a crash of
// its own in a program that holds the terminal the same way. Either way the terminal is given
// back and the program dies of that signal, as it would have without a handler.
struct Death {
  const char* name;
  const char* crash;  // what crash_child does on a key; null: the panel is killed with `sig`
  int sig;
  friend void PrintTo(const Death& d, std::ostream* os) { *os << d.name; }
};
const Death deaths[] = {
    {"KilledByAbort", nullptr, SIGABRT},        {"KilledBySegv", nullptr, SIGSEGV},
    {"KilledByBus", nullptr, SIGBUS},           {"KilledByFpe", nullptr, SIGFPE},
    {"KilledByIll", nullptr, SIGILL},           {"UncaughtException", "exception", SIGABRT},
    {"WriteToAReadOnlyPage", "write", SIGSEGV}, {"StackOverflow", "overflow", SIGSEGV},
    {"DivisionByZero", "divide", SIGFPE},
};

class Died : public ::testing::TestWithParam<Death> {};

TEST_P(Died, GivesTheTerminalBackAndDiesOfItsSignal) {
  const Death& death = GetParam();
  // No core file from the dying program in the build tree.
  const rlimit no_core{0, 0};
  ASSERT_EQ(::setrlimit(RLIMIT_CORE, &no_core), 0);
  PtyPanel panel("", death.crash ? std::vector<std::string>{CRASH_CHILD, death.crash} : std::vector<std::string>{});
  ASSERT_TRUE(panel.wait_for(death.crash ? "Ready" : "Master Control Center"));
  ASSERT_TRUE(panel.screen.alternate_screen());
  if (death.crash) {
    panel.program.type("x");
  } else {
    ASSERT_EQ(::kill(panel.program.pid(), death.sig), 0);
  }
  const auto exit = panel.program.wait_exit(milliseconds(20000));
  ASSERT_TRUE(exit) << "the program did not end";
  EXPECT_EQ(test::describe_status(exit->status), "signal " + std::to_string(death.sig));
  EXPECT_TRUE(panel.given_back());
}

INSTANTIATE_TEST_SUITE_P(Faults, Died, ::testing::ValuesIn(deaths),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace zok::test
