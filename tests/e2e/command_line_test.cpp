// zokprint's command line as a script runs it: the real program with its arguments and
// environment, printers on the loopback and a CUPS scheduler of the test's own whose queues
// feed loopback printers.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_panel.h"
#include "e2e/zokprint_run.h"
#include "support/loopback_listener.h"
#include "support/private_cupsd.h"
#include "support/pty_program.h"
#include "support/temp_dir.h"
#include "support/tone_analysis.h"

namespace zok::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes read_bytes(const std::string& path) {
  const std::string text = read_all(path);
  return Bytes(text.begin(), text.end());
}

Ran run(const TempDir& home, const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  return run_zokprint(home, args, env);
}

bool printer_device_present() { return fs::exists("/dev/lp0") || fs::exists("/dev/usb/lp0"); }

TEST(CommandLineEndToEnd, HelpAndVersionPrintToStandardOutputAndLeaveTheTerminalAlone) {
  const TempDir home;
  for (const std::string option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    const Ran ran = run(home, {option});
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.err, "");
    EXPECT_EQ(ran.out.rfind(option == "--help" ? "Usage: zokprint " : "zokprint (ZOK-Printer) ", 0), 0u) << ran.out;
    // On a terminal: the same text and nothing else (no screen, no modes changed).
    PtyProgram program({ZOK_BINARY, option}, {"TERM=xterm-256color", "ZOKPRINT_PRINTER=file:" + home / "printer"});
    const auto exit = program.wait_exit(milliseconds(10000));
    ASSERT_TRUE(exit);
    EXPECT_EQ(describe_status(exit->status), "exit 0");
    std::string expected;
    for (char c : ran.out) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(program.output(), expected);
    // Field by field: a copy of the structure need not keep its padding.
    const termios after = program.modes();
    const termios& before = program.modes_at_start();
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc), 0);
  }
}

TEST(CommandLineEndToEnd, WrongArgumentsExitTwoWithAOneLineHint) {
  const TempDir home;
  const std::string prn = home / "x.prn";
  std::ofstream(prn) << "";
  struct Case {
    std::vector<std::string> args;
    std::string told;
  };
  const Case cases[] = {
      {{"--frobnicate"}, "zokprint: unknown option --frobnicate; try zokprint --help\n"},
      {{"form-feed"}, "zokprint: \"form-feed\" is not an option; command names follow --send; try zokprint --help\n"},
      {{"-P"}, "zokprint: -P needs a value; try zokprint --help\n"},
      {{"--send", "condensed-on", "--wait=later"},
       "zokprint: --wait=later: give the seconds as a number, such as --wait=30; try zokprint --help\n"},
      // An argument is repeated with its control characters made harmless.
      {{"--send", "\x1b]2;pwned\x07\x1b[2J"},
       "zokprint: unknown command \"\\x1b]2;pwned\\x07\\x1b[2J\" (zokprint --list names them all)\n"},
      {{"\x1b[2J"}, "zokprint: \"\\x1b[2J\" is not an option; command names follow --send; try zokprint --help\n"},
      {{"-P", "usb://EPSON/FX-80", "--status"},
       "zokprint: -P usb://EPSON/FX-80 is not a printer: give a device path (/dev/usb/lp0), file:PATH, "
       "socket://HOST[:PORT], tcp:HOST:PORT, cups:[QUEUE][@SERVER] or a CUPS queue's name\n"},
      {{"-P", "", "--status"},
       "zokprint: -P \"\" names no printer: give a device path (/dev/usb/lp0), file:PATH, socket://HOST[:PORT], "
       "tcp:HOST:PORT, cups:[QUEUE][@SERVER] or a CUPS queue's name, or leave it out for the printer found as lp "
       "finds one\n"},
      {{"-P", "/dev/null", "--status"},
       "zokprint: -P /dev/null is the character device 1:3, not a parallel (lp, major 6) or USB (usblp, major 180) "
       "printer device\n"},
      // The advice names the setting as it was given.
      {{"-P", prn, "--status"},
       "zokprint: -P " + prn + " is a regular file, not a printer device; to print into a file, use -P file:" + prn +
           "\n"},
      {{"-d", prn, "--status"},
       "zokprint: -d " + prn + " is a regular file, not a printer device; to print into a file, use -d file:" + prn +
           "\n"},
      {{"--printer", "usb://EPSON/FX-80", "--status"},
       "zokprint: --printer=usb://EPSON/FX-80 is not a printer: give a device path (/dev/usb/lp0), file:PATH, "
       "socket://HOST[:PORT], tcp:HOST:PORT, cups:[QUEUE][@SERVER] or a CUPS queue's name\n"},
      {{"--pr", "cups:"}, "zokprint: --pr is ambiguous: --printer or --printers; try zokprint --help\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Ran ran = run(home, c.args);
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.err, c.told);
    EXPECT_EQ(ran.out, "");
  }
}

// Installed set-group-ID or set-user-ID, the program runs with the user's own rights alone: a
// user outside the group (nobody) can neither append to the group's file nor make one in its
// folder through it.
TEST(CommandLineEndToEnd, ASetIdCopyCanDoNothingTheUserCouldNot) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a set-id copy of the program and running it as nobody takes root";
  struct Case {
    const char* name;
    mode_t mode;
    uid_t owner;
    gid_t group;
  };
  constexpr Case cases[] = {{"set-group-id lp", 02755, 0, 7}, {"set-user-id daemon", 04755, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir home;
    ASSERT_EQ(::chmod(home.path().c_str(), 0755), 0);
    const std::string program = home / "zokprint";
    fs::copy_file(ZOK_BINARY, program);
    ASSERT_EQ(::chown(program.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod(program.c_str(), c.mode), 0);
    // The owner's folder: its owner and group may make files there, others may not.
    const std::string spool = home / "spool";
    ASSERT_EQ(::mkdir(spool.c_str(), 0775), 0);
    ASSERT_EQ(::chown(spool.c_str(), c.owner, c.group), 0);
    const std::string state = spool + "/state";
    std::ofstream(state) << "kept|";
    ASSERT_EQ(::chown(state.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod(state.c_str(), 0664), 0);
    for (const std::string& file : {state, spool + "/new.prn"}) {
      SCOPED_TRACE(file);
      const Ran ran = run_argv(home,
                               {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", program,
                                "-P", "file:" + file, "--send", "form-feed"},
                               {});
      EXPECT_EQ(ran.status, 1);
      EXPECT_EQ(ran.err, "zokprint: file:" + file + ": cannot be written: Permission denied\n");
    }
    EXPECT_EQ(read_all(state), "kept|");
    EXPECT_FALSE(fs::exists(spool + "/new.prn"));
  }
}

class CupsCommandLine : public testing::Test {
 protected:
  // A queue without a driver in front of a printer of its own on the loopback.
  LoopbackListener& add_queue(const std::string& name) {
    auto& printer = printers_[name];
    printer = std::make_unique<LoopbackListener>();
    EXPECT_TRUE(cupsd_.run("lpadmin -p " + name + " -E -v socket://127.0.0.1:" + std::to_string(printer->port()) +
                           " -o printer-error-policy=abort-job"))
        << cupsd_.log();
    return *printer;
  }
  void admin(const std::string& command) { ASSERT_TRUE(cupsd_.run(command)) << cupsd_.log(); }

  PrivateCupsd cupsd_;  // first: it points CUPS_SERVER at itself
  std::map<std::string, std::unique_ptr<LoopbackListener>> printers_;
  const TempDir home_;
};

TEST_F(CupsCommandLine, ThePrinterIsFoundAsLpFindsItAndMinusPBeatsTheEnvironment) {
  if (printer_device_present()) GTEST_SKIP() << "a printer device is present: it would come before CUPS";
  for (const char* queue : {"zokdefault", "zokprinter", "zoklpdest", "zokoption", "zoksetting"}) add_queue(queue);
  admin("lpadmin -d zokdefault");
  const std::string file = home_ / "printer";
  struct Case {
    std::vector<std::string> env;
    std::vector<std::string> options;
    const char* queue;
  };
  const Case cases[] = {
      {{}, {}, "zokdefault"},
      {{"PRINTER=zokprinter"}, {}, "zokprinter"},
      {{"PRINTER=zokprinter", "LPDEST=zoklpdest"}, {}, "zoklpdest"},
      {{"LPDEST=zoklpdest", "ZOKPRINT_PRINTER=cups:zoksetting"}, {}, "zoksetting"},
      {{"LPDEST=zoklpdest", "ZOKPRINT_PRINTER=file:" + file}, {"-P", "cups:zokoption"}, "zokoption"},
      {{"LPDEST=zoklpdest"}, {"--printer=cups:"}, "zoklpdest"},
      // As lp and lpr take them: a queue's bare name, with -d or -P, and an instance of a queue.
      {{"LPDEST=zoklpdest"}, {"-P", "zokoption"}, "zokoption"},
      {{"LPDEST=zoklpdest"}, {"-d", "zokoption/draft"}, "zokoption"},
      {{"ZOKPRINT_PRINTER=zoksetting/draft"}, {}, "zoksetting"},
      {{"LPDEST=zoklpdest/draft"}, {}, "zoklpdest"},
      {{"PRINTER=zokprinter/draft"}, {"-P", "cups:"}, "zokprinter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.queue);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--send", "condensed-on"});
    const Ran ran = run(home_, args, c.env);
    EXPECT_EQ(ran.status, 0) << ran.err << cupsd_.log();
    EXPECT_EQ(ran.err, "");
    EXPECT_EQ(printers_[c.queue]->jobs(1), std::vector<Bytes>{{15}}) << cupsd_.log();
    for (const auto& [name, printer] : printers_) {
      if (name != c.queue) {
        EXPECT_EQ(printer->jobs(0, 0), std::vector<Bytes>{}) << name;
      }
    }
    const std::uint16_t port = printers_[c.queue]->port();
    printers_[c.queue].reset();
    printers_[c.queue] = std::make_unique<LoopbackListener>(AF_INET, port);
  }
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(CupsCommandLine, StatusNamesThePrinterAndItsStateOnEveryTransport) {
  add_queue("zokidle");
  add_queue("zokdisabled");
  add_queue("zokrejecting");
  admin("cupsdisable -r 'out of ribbon' zokdisabled");
  admin("cupsreject zokrejecting");
  LoopbackListener socket_printer;
  ClosedPort closed;
  const std::string file = home_ / "out.prn";
  const std::string no_dir = home_ / "gone/out.prn";
  const std::string device = home_ / "lp0";
  const std::string socket = "socket://127.0.0.1:" + std::to_string(socket_printer.port());
  const std::string refusing = "socket://127.0.0.1:" + std::to_string(closed.port());
  struct Case {
    std::string printer;
    std::string told;
    int status;
  };
  const Case cases[] = {
      {"file:" + file, "file:" + file + ": ready", 0},
      {"file:" + no_dir, "file:" + no_dir + ": cannot be written: No such file or directory", 1},
      {device, device + ": off or not there", 1},
      {socket, socket + ": ready", 0},
      {"tcp:127.0.0.1:" + std::to_string(closed.port()), refusing + ": refused", 1},
      {"cups:zokidle", "cups:zokidle: ready: queue idle", 0},
      {"cups:zokdisabled", "cups:zokdisabled: off line: queue stopped, reasons: paused, \"out of ribbon\"", 1},
      {"cups:zokrejecting", "cups:zokrejecting: off line: queue idle, not accepting jobs", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    const Ran ran = run(home_, {"--status", "-P", c.printer});
    EXPECT_EQ(ran.status, c.status) << ran.err;
    EXPECT_EQ(ran.out, c.told + "\n");
    EXPECT_EQ(ran.err, "");
  }
  // The same through the environment.
  const Ran ran = run(home_, {"--status"}, {"ZOKPRINT_PRINTER=cups:zokdisabled"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out, "cups:zokdisabled: off line: queue stopped, reasons: paused, \"out of ribbon\"\n");
}

TEST_F(CupsCommandLine, PrinterNotReadyGetsNothingAndTheReasonAfterTheWait) {
  LoopbackListener& queue_printer = add_queue("zokdisabled");
  admin("cupsdisable zokdisabled");
  ClosedPort closed;
  const std::string refusing = "socket://127.0.0.1:" + std::to_string(closed.port());
  const std::string device = home_ / "lp0";
  struct Case {
    std::string printer;
    std::string wait;
    double seconds;
    std::string told;
  };
  const Case cases[] = {
      {"cups:zokdisabled", "--wait=1.5", 1.5, "zokprint: cups:zokdisabled: off line: queue stopped, reasons: paused\n"},
      {refusing, "--wait=1", 1, "zokprint: " + refusing + ": refused\n"},
      {device, "--wait=0", 0, "zokprint: " + device + ": off or not there\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    const Ran ran = run(home_, {"-P", c.printer, "--send", c.wait, "condensed-on", "form-feed"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, c.told);
    EXPECT_EQ(ran.out, "");
    EXPECT_GE(ran.seconds, c.seconds);
    EXPECT_LT(ran.seconds, c.seconds + 4);
  }
  EXPECT_EQ(queue_printer.jobs(0, 0), std::vector<Bytes>{});
  EXPECT_FALSE(fs::exists(device));
}

TEST_F(CupsCommandLine, PrintersListsEveryQueueWithItsStateAndMarksTheOneThatWouldBeUsed) {
  add_queue("zokidle");
  add_queue("zokdisabled");
  admin("cupsdisable zokdisabled");
  admin("lpadmin -d zokidle");
  const std::string idle = "cups:zokidle: ready: queue idle\n";
  const std::string disabled = "cups:zokdisabled: off line: queue stopped, reasons: paused\n";
  if (!printer_device_present()) {
    const Ran ran = run(home_, {"--printers"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(ran.out.find("* " + idle), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("  " + disabled), std::string::npos) << ran.out;
  }
  const std::string file = home_ / "out.prn";
  const Ran ran = run(home_, {"--printers", "-P", "file:" + file});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out.rfind("* file:" + file + ": ready\n", 0), 0u) << ran.out;
  EXPECT_NE(ran.out.find("  " + idle), std::string::npos) << ran.out;
  EXPECT_NE(ran.out.find("  " + disabled), std::string::npos) << ran.out;
  EXPECT_EQ(ran.out.find("* cups:"), std::string::npos) << ran.out;
}

// Several CUPS queues at once: each asks and sends from a thread of its own, in children of
// its own.
TEST_F(CupsCommandLine, SeveralQueuesAreAskedAndSentToAtOnce) {
  LoopbackListener& first = add_queue("zokfirst");
  LoopbackListener& second = add_queue("zoksecond");
  LoopbackListener& disabled = add_queue("zokdisabled");
  admin("cupsdisable zokdisabled");
  const std::vector<std::string> printers = {"-P", "cups:zokfirst", "-d", "zokdisabled", "-P", "cups:zoksecond"};
  std::vector<std::string> args = printers;
  args.push_back("--status");
  const Ran status = run(home_, args);
  EXPECT_EQ(status.status, 1) << status.err;
  EXPECT_EQ(status.out,
            "cups:zokfirst: ready: queue idle\ncups:zokdisabled: off line: queue stopped, reasons: paused\n"
            "cups:zoksecond: ready: queue idle\n");
  args = printers;
  args.insert(args.end(), {"--send", "form-feed"});
  const Ran sent = run(home_, args);
  EXPECT_EQ(sent.status, 1);
  // Each job's id as it is made, in whatever order they come, then the printers in order.
  const std::string done = "cups:zokfirst: sent\ncups:zoksecond: sent\n";
  ASSERT_GE(sent.out.size(), done.size()) << sent.out;
  EXPECT_EQ(sent.out.substr(sent.out.size() - done.size()), done) << sent.err << cupsd_.log();
  for (const char* queue : {"zokfirst", "zoksecond"}) {
    EXPECT_NE(sent.out.find(std::string("request id is ") + queue + "-"), std::string::npos) << sent.out;
  }
  EXPECT_EQ(sent.err, "zokprint: cups:zokdisabled: off line: queue stopped, reasons: paused\n");
  EXPECT_EQ(first.jobs(1), std::vector<Bytes>{{12}}) << cupsd_.log();
  EXPECT_EQ(second.jobs(1), std::vector<Bytes>{{12}}) << cupsd_.log();
  EXPECT_EQ(disabled.jobs(0, 0), std::vector<Bytes>{});
}

// A queue that the server says it does not have is a bad setting, told before anything
// starts, naming where it came from; so is a default destination that names one.
TEST_F(CupsCommandLine, QueueTheServerDoesNotHaveIsABadSettingNamedWhereItCameFrom) {
  add_queue("zokidle");
  fs::create_directories(home_.path() / ".cups");
  std::ofstream(home_ / ".cups/lpoptions") << "Default nosuch\n";
  struct Case {
    std::vector<std::string> env;
    std::vector<std::string> args;
    std::string told;
  };
  const std::string missing = ": no such queue on the CUPS server\n";
  const Case cases[] = {
      {{}, {"--status", "-P", "cups:epsn"}, "zokprint: -P cups:epsn" + missing},
      {{"ZOKPRINT_PRINTER=cups:epsn"}, {"--send", "form-feed"}, "zokprint: ZOKPRINT_PRINTER=cups:epsn" + missing},
      {{"LPDEST=nosuch"}, {"--send", "form-feed"}, "zokprint: LPDEST=nosuch" + missing},
      {{"PRINTER=nosuch"}, {"--printers"}, "zokprint: PRINTER=nosuch" + missing},
      {{}, {"--status"}, "zokprint: " + home_ / ".cups/lpoptions" + ": Default nosuch" + missing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    if (c.args[0] != "-P" && c.env.empty() && printer_device_present()) continue;  // it would come first
    const Ran ran = run(home_, c.args, c.env);
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.err, c.told);
    EXPECT_EQ(ran.out, "");
  }
  // The panel does not start: the message comes alone on its terminal.
  PtyProgram panel({ZOK_BINARY, "-P", "cups:epsn"}, {"TERM=xterm-256color"});
  const auto exit = panel.wait_exit(milliseconds(10000));
  ASSERT_TRUE(exit);
  EXPECT_EQ(describe_status(exit->status), "exit 2");
  EXPECT_EQ(panel.output(), "zokprint: -P cups:epsn: no such queue on the CUPS server\r\n");
  EXPECT_EQ(printers_["zokidle"]->jobs(0, 0), std::vector<Bytes>{});
}

// As lp tells them: one line a job on standard output, with the queue's name and the job's id.
TEST_F(CupsCommandLine, SendTellsEachJobsIdAsLpDoes) {
  LoopbackListener& printer = add_queue("zokidle");
  const Ran ran = run(home_, {"-P", "cups:zokidle", "--send", "condensed-on", "form-feed"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.err, "");
  EXPECT_EQ(printer.jobs(2), (std::vector<Bytes>{{15}, {12}}));
  int first = 0;
  int second = 0;
  char rest[16] = "";
  ASSERT_EQ(
      std::sscanf(ran.out.c_str(), "request id is zokidle-%d (1 file(s))\nrequest id is zokidle-%d (1 file(s))%15c",
                  &first, &second, rest),
      3)
      << ran.out;
  EXPECT_EQ(std::string(rest), "\n") << ran.out;
  EXPECT_EQ(second, first + 1);
}

// The README's form job, as it is written there, against a queue whose printer holds each job
// for two seconds: the lp job is still printing when the last line runs.
TEST_F(CupsCommandLine, ReadmeFormJobScriptWorksAsWritten) {
  LoopbackListener& printer = add_queue("epson");
  printer.set_mode(LoopbackListener::Mode::slow);
  const std::string readme = read_all(ZOK_README);
  const auto start = readme.find("    #!/bin/sh\n");
  ASSERT_NE(start, std::string::npos);
  std::string script;
  for (std::size_t at = start; at < readme.size() && readme.compare(at, 4, "    ") == 0;) {
    const std::size_t end = readme.find('\n', at);
    script += readme.substr(at + 4, end - at - 4) + "\n";
    at = end + 1;
  }
  ASSERT_NE(script.find("lp -d epson -o raw invoice.txt"), std::string::npos) << script;
  fs::create_directories(home_.path() / "bin");
  fs::create_symlink(ZOK_BINARY, home_.path() / "bin/zokprint");
  std::ofstream(home_ / "form-job") << script;
  std::ofstream(home_ / "invoice.txt") << "INVOICE\n";
  const char* path = std::getenv("PATH");
  const Ran ran = run_argv(home_, {"/bin/sh", "-c", "cd " + home_.path().string() + " && sh ./form-job"},
                           {"PATH=" + home_ / "bin" + ":" + (path ? path : "/usr/bin:/bin")});
  EXPECT_EQ(ran.status, 0) << ran.err << cupsd_.log();
  EXPECT_EQ(printer.jobs(5),
            (std::vector<Bytes>{{27, 67, 66}, {15}, Bytes{'I', 'N', 'V', 'O', 'I', 'C', 'E', '\n'}, {18}, {12}}))
      << cupsd_.log();
}

// In the panel a command whose job never printed is told at the end, as a file tells the bytes
// it did not take: the printer took the connection and never the job, which was cancelled.
TEST_F(CupsCommandLine, PanelTellsAtItsEndTheCommandsThatDidNotPrint) {
  LoopbackListener& printer = add_queue("zokstalled");
  printer.set_mode(LoopbackListener::Mode::stall);
  const std::string told = home_ / "stderr";
  PtyPanel panel("cups:zokstalled", {"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", ZOK_BINARY, told});
  ASSERT_TRUE(panel.wait_for("Master Control Center"));
  panel.program.type("I");  // re-Initialize: ESC @, one job
  ASSERT_TRUE(panel.wait_for("Master Control Center"));
  std::this_thread::sleep_for(std::chrono::seconds(6));  // the job's few seconds, then its cancel
  panel.program.type("\x1b");
  const auto exit = panel.program.wait_exit(milliseconds(20000));
  ASSERT_TRUE(exit) << "the program did not end";
  EXPECT_EQ(describe_status(exit->status), "exit 0");
  EXPECT_EQ(read_all(told),
            "zokprint: 1 command did not reach cups:zokstalled: the job was not printed by the deadline and was "
            "cancelled\n");
}

// --wait is how long a job may take to print, too, where it is longer than the few seconds a
// job gets: one queued behind another's waits for it.
TEST_F(CupsCommandLine, WaitBoundsTheWaitForTheJobToPrint) {
  LoopbackListener& printer = add_queue("zokstalled");
  printer.set_mode(LoopbackListener::Mode::stall);
  const Ran ran = run(home_, {"-P", "cups:zokstalled", "--send", "--wait=7", "form-feed"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.err.rfind("zokprint: cups:zokstalled: the job was not printed by the deadline and was cancelled\n", 0),
            0u)
      << ran.err;
  EXPECT_GE(ran.seconds, 7);
  EXPECT_LT(ran.seconds, 7 + 4);
}

// A CUPS server that refuses the connection, a socket that is not there and a server that
// says nothing are each told as what they are; none is an error at the start.
TEST(CommandLineEndToEnd, NoPrinterAndNoCupsServerIsAPrinterThatIsNotReadyNotAnError) {
  if (printer_device_present()) GTEST_SKIP() << "a printer device is present";
  const TempDir home;
  ClosedPort no_server;
  const std::string none = "no printer: none was found: no -P, no ZOKPRINT_PRINTER, no /dev/lp0 or /dev/usb/lp0, and ";
  struct Case {
    std::string server;
    std::string why;
  };
  const Case cases[] = {
      {"127.0.0.1:" + std::to_string(no_server.port()), "the CUPS server refused the connection"},
      {home / "no-cupsd.sock", "the CUPS server could not be reached (No such file or directory)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server);
    const std::vector<std::string> env = {"CUPS_SERVER=" + c.server};
    const Ran status = run(home, {"--status"}, env);
    EXPECT_EQ(status.status, 1) << status.err;
    EXPECT_EQ(status.out, none + c.why + "\n");
    EXPECT_EQ(status.err, "");
    const Ran sent = run(home, {"--send", "form-feed"}, env);
    EXPECT_EQ(sent.status, 1);
    EXPECT_EQ(sent.err, "zokprint: " + none + c.why + "\n");
    // A named queue on that server is a printer that is not ready either.
    const Ran queue = run(home, {"--status", "-P", "cups:epson"}, env);
    EXPECT_EQ(queue.status, 1);
    EXPECT_EQ(queue.out, "cups:epson: " + c.why + "\n");
  }
  // A server whose default is asked for and that never answers.
  LoopbackListener silent;
  silent.set_mode(LoopbackListener::Mode::stall);
  const std::string setting = "cups:@127.0.0.1:" + std::to_string(silent.port());
  const Ran ran = run(home, {"--status", "-P", setting});
  EXPECT_EQ(ran.status, 2);
  EXPECT_EQ(ran.err, "zokprint: -P " + setting +
                         ": the server's default destination could not be asked: no answer from the CUPS server by "
                         "the deadline: give cups:QUEUE\n");
}

// An IPP server of the test's own that answers every request with the list of queues it is
// given, each idle and taking jobs, as CUPS-Get-Printers answers.
class ListingServer {
 public:
  explicit ListingServer(std::vector<std::string> names) : names_(std::move(names)) {
    listen_fd_ = listen_on_loopback(port_);
    thread_ = std::thread([this] { run(); });
  }
  ~ListingServer() {
    stop_ = true;
    thread_.join();
    ::close(listen_fd_);
  }
  std::uint16_t port() const { return port_; }
  int requests() const { return requests_; }

 private:
  static std::string attribute(char tag, std::string_view name, std::string_view value) {
    std::string a(1, tag);
    a += static_cast<char>(name.size() >> 8);
    a += static_cast<char>(name.size() & 0xff);
    a += name;
    a += static_cast<char>(value.size() >> 8);
    a += static_cast<char>(value.size() & 0xff);
    a += value;
    return a;
  }
  std::string answer(std::string_view request_id) const {
    std::string ipp("\x02\x00\x00\x00", 4);
    ipp += request_id;
    ipp += '\x01';
    ipp += attribute('\x47', "attributes-charset", "utf-8");
    ipp += attribute('\x48', "attributes-natural-language", "en");
    for (const std::string& name : names_) {
      ipp += '\x04';
      ipp += attribute('\x42', "printer-name", name);
      ipp += attribute('\x23', "printer-state", std::string("\0\0\0\x03", 4));
      ipp += attribute('\x44', "printer-state-reasons", "none");
      ipp += attribute('\x22', "printer-is-accepting-jobs", "\x01");
    }
    ipp += '\x03';
    return "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " + std::to_string(ipp.size()) +
           "\r\nConnection: close\r\n\r\n" + ipp;
  }
  void run() {
    while (!stop_) {
      pollfd listening{listen_fd_, POLLIN, 0};
      if (::poll(&listening, 1, 20) != 1) continue;
      const int fd = ::accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) continue;
      std::string request;
      char buffer[4096];
      std::size_t body = std::string::npos, length = 0;
      while (body == std::string::npos || request.size() < body + length) {
        pollfd in{fd, POLLIN, 0};
        if (::poll(&in, 1, 2000) != 1) break;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
        if (body == std::string::npos && (body = request.find("\r\n\r\n")) != std::string::npos) {
          body += 4;
          const auto at = request.find("Content-Length: ");
          length = at < body ? std::stoul(request.substr(at + 16)) : 0;
        }
      }
      if (body != std::string::npos && request.size() >= body + 8) {
        ++requests_;
        const std::string reply = answer(std::string_view(request).substr(body + 4, 4));
        ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
      }
      ::close(fd);
    }
  }

  std::vector<std::string> names_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<int> requests_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A name that comes from the server is a name on that server: shown as it came, escaped, and
// one that CUPS would refuse for a queue is asked nothing. One that names another server would
// send the program there.
// libcups is loaded only when a queue is to be asked; where it cannot be, the setting is bad
// and says why, for a named queue as for the default destination.
TEST(CommandLineEndToEnd, ACupsQueueWithoutLibcupsIsABadSettingThatSaysWhy) {
  const TempDir home;
  fs::create_directory(home / "lib");
  std::ofstream(home / "lib/libcups.so.2") << "not a library\n";
  const std::vector<std::string> env = {"LD_LIBRARY_PATH=" + (home / "lib"), "CUPS_SERVER=" + (home / "no-cupsd.sock")};
  for (const std::string setting : {"cups:epson", "cups:"}) {
    SCOPED_TRACE(setting);
    for (const char* action : {"--status", "--send"}) {
      std::vector<std::string> args = {action, "-P", setting};
      if (std::string(action) == "--send") args.push_back("form-feed");
      const Ran ran = run(home, args, env);
      EXPECT_EQ(ran.status, 2);
      EXPECT_EQ(ran.out, "");
      EXPECT_EQ(ran.err, "zokprint: -P " + setting + ": libcups cannot be loaded (" + (home / "lib/libcups.so.2") +
                             ": file too short); install the libcups2 package\n");
    }
  }
}

TEST(CommandLineEndToEnd, PrintersTakesQueueNamesFromTheServerAsNamesNeverAsSettings) {
  const TempDir home;
  LoopbackListener elsewhere;
  const std::string evil = "evil@127.0.0.1:" + std::to_string(elsewhere.port());
  const ListingServer server({"zokgood", evil, "a/b", "x#y", "sp ace", "t\x1b]0;pwned\x07"});
  const std::string file = home / "out.prn";
  const Ran ran =
      run(home, {"--printers", "-P", "file:" + file}, {"CUPS_SERVER=127.0.0.1:" + std::to_string(server.port())});
  EXPECT_EQ(ran.status, 0) << ran.err;
  std::string devices;  // the machine's own printer devices come before the queues
  for (const char* pattern : {"/dev/lp", "/dev/usb/lp"}) {
    const auto at = ran.out.find(std::string("  ") + pattern);
    if (at != std::string::npos) devices = ran.out.substr(0, ran.out.find("  cups:"));
  }
  EXPECT_EQ(ran.out.substr(devices.empty() ? 0 : devices.size()),
            std::string(devices.empty() ? "* file:" + file + ": ready\n" : "") +
                "  cups:zokgood: ready: queue idle\n"
                "  cups:" +
                evil +
                ": not asked: a queue name has no @ in it\n"
                "  cups:a/b: not asked: a queue name has no / in it\n"
                "  cups:x#y: not asked: a queue name has no # in it\n"
                "  cups:sp ace: not asked: a queue name has no blanks or control characters\n"
                "  cups:t\\x1b]0;pwned\\x07: not asked: a queue name has no blanks or control characters\n");
  EXPECT_EQ(server.requests(), 1);
  EXPECT_EQ(elsewhere.jobs(0, 0.5), std::vector<Bytes>{});
}

// The list is one request, asked while the printer in use is: a server that says nothing
// holds it for one deadline, not one for the list and one for the printer.
TEST(CommandLineEndToEnd, PrintersWaitsForSilentServersOnceForTheWholeList) {
  const TempDir home;
  LoopbackListener silent;
  silent.set_mode(LoopbackListener::Mode::stall);
  const std::string at = "127.0.0.1:" + std::to_string(silent.port());
  const Ran ran = run(home, {"--printers", "-P", "cups:epson@" + at}, {"CUPS_SERVER=" + at});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_NE(ran.out.find("* cups:epson@" + at + ": no answer from the CUPS server by the deadline\n"),
            std::string::npos)
      << ran.out;
  EXPECT_GE(ran.seconds, 3);  // the program's deadline for a request
  EXPECT_LT(ran.seconds, 3 + 1.5);
}

// The names are what scripts rely on: --list gives exactly those of the checked-in list, in
// its order, and --send takes each (a value for those marked =N).
TEST(CommandLineEndToEnd, CommandNamesAreTheCheckedInOnes) {
  const TempDir home;
  std::string kept;
  std::ifstream in(ZOK_COMMAND_NAMES);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("#")) kept += line + "\n";
  }
  ASSERT_NE(kept, "");
  const Ran list = run(home, {"--list"});
  ASSERT_EQ(list.status, 0) << list.err;
  std::string listed;
  std::vector<std::string> sent;
  for (std::size_t start = 0, end; (end = list.out.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = list.out.substr(start, end - start);
    const std::string name = line.substr(0, line.find('\t'));
    const bool takes_number = !line.ends_with("\t-");
    listed += name + (takes_number ? "=N" : "") + "\n";
    sent.push_back(name + (takes_number ? "=1" : ""));
  }
  EXPECT_EQ(listed, kept) << "a command's public name changed: if that is meant, change " << ZOK_COMMAND_NAMES
                          << " with it";
  const std::string file = home / "out.prn";
  sent.insert(sent.begin(), {"-P", "file:" + file, "--send"});
  const Ran ran = run(home, sent);
  EXPECT_EQ(ran.status, 0) << ran.err;
}

// The user's lpoptions is read only when it is a plain file of a sensible size; anything else
// is passed over with one line, and the system's file names the destination.
TEST(CommandLineEndToEnd, AnLpoptionsThatIsNoPlainFileOrTooLargeIsSkippedWithOneLine) {
  if (printer_device_present()) GTEST_SKIP() << "a printer device is present";
  ClosedPort no_server;
  const std::vector<std::string> env = {"CUPS_SERVER=127.0.0.1:" + std::to_string(no_server.port())};
  struct Case {
    const char* name;
    void (*make)(const std::string& path);
    const char* why;
  };
  const Case cases[] = {
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
       "it is not a regular file"},
      {"a link to /dev/zero", [](const std::string& path) { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); },
       "it is not a regular file"},
      {"a file of 300 MB",
       [](const std::string& path) {
         std::ofstream(path) << "Default userq\n";
         fs::resize_file(path, 300'000'000);  // sparse: no disk spent
       },
       "it is larger than 64 KiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir home;
    std::ofstream(home / "lpoptions") << "Default systemq\n";  // the system's (CUPS_SERVERROOT)
    fs::create_directory(home / ".cups");
    const std::string user = home / ".cups/lpoptions";
    c.make(user);
    // A writer that comes after a while, so that a program which waits on the FIFO ends.
    std::atomic<bool> ended{false};
    std::thread writer([&] {
      const auto until = Clock::now() + std::chrono::seconds(3);
      while (!ended && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const int fd = ::open(user.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
    });
    const Ran ran = run(home, {"--status"}, env);
    ended = true;
    writer.join();
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.out, "cups:systemq: the CUPS server refused the connection\n");
    EXPECT_EQ(ran.err, "zokprint: " + user + " is skipped: " + c.why + "\n");
    EXPECT_LT(ran.seconds, 2.5);
  }
}

// A printer's name and state are shown by the rule of every text from outside: a format
// character or a line separator in a file's name is escaped, not obeyed.
TEST(CommandLineEndToEnd, StatusShowsFormatCharactersAndSeparatorsEscaped) {
  const TempDir home;
  const std::string file = home /
                           "fx\xe2\x80\xae"
                           "nrp.\xe2\x80\xa8"
                           "x\xef\xbb\xbf";
  const Ran ran = run(home, {"-P", "file:" + file, "--status"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, "file:" + (home / "fx\\xe2\\x80\\xaenrp.\\xe2\\x80\\xa8x\\xef\\xbb\\xbf") + ": ready\n");
}

TEST(CommandLineEndToEnd, SendGivesTheBytesOfTheWholeListInOrderOrNothingAtAll) {
  const TempDir home;
  const std::string file = home / "out.prn";
  const Ran wrong = run(home, {"-P", "file:" + file, "--send", "page-length-lines=66", "condensed", "form-feed"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.err, "zokprint: unknown command \"condensed\" (zokprint --list names them all)\n");
  const Ran no_value = run(home, {"-P", "file:" + file, "--send", "condensed-on", "page-length-lines=sixty"});
  EXPECT_EQ(no_value.status, 2);
  EXPECT_EQ(no_value.err, "zokprint: page-length-lines=sixty: \"sixty\" is not a number (1-127)\n");
  EXPECT_FALSE(fs::exists(file));

  const Ran ran = run(home, {"-P", "file:" + file, "--send", "page-length-lines=66", "Condensed-On",
                             "spacing-n/216=300", "ibm-spacing-n/72=36", "beeper"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out + ran.err, "");
  EXPECT_EQ(read_bytes(file), (Bytes{27, 67, 66, 15, 27, 51, 44, 27, 65, 36, 27, 50, 7}));

  // A socket printer: each command checked (a connection with nothing on it), then sent on one
  // of its own, which the printer closed once it had the bytes.
  LoopbackListener printer;
  const Ran sent = run(home, {"--send", "emphasized-on", "form-feed"},
                       {"ZOKPRINT_PRINTER=socket://127.0.0.1:" + std::to_string(printer.port())});
  EXPECT_EQ(sent.status, 0) << sent.err;
  EXPECT_EQ(printer.jobs(4), (std::vector<Bytes>{{}, {27, 69}, {}, {12}}));
}

// A script sends the bytes into a pipe through the names of its descriptors.
TEST(CommandLineEndToEnd, ThePrinterFileMayBeAPipeByTheNameOfADescriptor) {
  const TempDir home;
  for (const std::string script : {
           R"("$ZOK" -P file:/dev/stdout --send form-feed | od -An -tx1)",
           R"("$ZOK" -P file:/dev/fd/1 --send form-feed | od -An -tx1)",
           R"("$ZOK" -P file:/proc/self/fd/1 --send form-feed | od -An -tx1)",
           R"("$ZOK" -P file:>(od -An -tx1) --send form-feed; wait $!)",
       }) {
    SCOPED_TRACE(script);
    const Ran ran = run_argv(home, {"/bin/bash", "-c", script}, {std::string("ZOK=") + ZOK_BINARY});
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.err, "");
    EXPECT_EQ(ran.out, " 0c\n");
  }
}

// Output that standard output did not take (a full disk) fails the run, with the reason: a
// script must not take a cut list for the whole one; a reader that went away is not told of.
TEST(CommandLineEndToEnd, StandardOutputThatTakesNothingIsToldAndExitsOne) {
  const TempDir home;
  const std::string printer = "-P file:" + home / "out.prn";
  std::ofstream(home / "feed.prn") << "\f";
  const std::string cases[] = {"--list",
                               "--help",
                               "--version",
                               "--status " + printer,
                               "--printers " + printer,
                               "--list --json",
                               "--explain " + home / "feed.prn"};
  for (const std::string& options : cases) {
    SCOPED_TRACE(options);
    const Ran ran =
        run_argv(home, {"/bin/bash", "-c", "\"$ZOK\" " + options + " > /dev/full"}, {std::string("ZOK=") + ZOK_BINARY});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, "zokprint: standard output: No space left on device\n");
    // A pipe whose reader has gone (`| head` done): the run fails without a word. The FIFO is
    // opened both ways, then for writing, then its reading end closed.
    const std::string fifo = "\"$HOME/fifo\"";
    const Ran gone = run_argv(home,
                              {"/bin/bash", "-c",
                               "rm -f " + fifo + " && mkfifo " + fifo + " && exec 3<>" + fifo + " 4>" + fifo +
                                   " 3<&- && exec \"$ZOK\" " + options + " >&4"},
                              {std::string("ZOK=") + ZOK_BINARY});
    EXPECT_EQ(gone.status, 1);
    EXPECT_EQ(gone.err, "");
  }
}

// --wait bounds the whole run: a check that would take its own few seconds (a CUPS server
// that trickles its answer, a host that never answers) ends when the time is up.
TEST(CommandLineEndToEnd, TheWaitBoundsEveryCheckOfThePrinter) {
  const TempDir home;
  LoopbackListener trickling;
  trickling.set_mode(LoopbackListener::Mode::trickle);
  SilentHost silent;
  const std::string printers[] = {"cups:epson@127.0.0.1:" + std::to_string(trickling.port()),
                                  "socket://127.0.0.1:" + std::to_string(silent.port())};
  for (const std::string& printer : printers) {
    SCOPED_TRACE(printer);
    const Ran ran = run(home, {"-P", printer, "--send", "--wait=4", "form-feed"});
    EXPECT_EQ(ran.status, 1) << ran.err;
    // The wait, then the half second a last check has; each check alone would take 3 s.
    EXPECT_GE(ran.seconds, 4.0);
    EXPECT_LT(ran.seconds, 5.5);
  }
}

// A wait too long to count is as long as it takes: the printer's folder comes after a second.
TEST(CommandLineEndToEnd, AnEndlessWaitAsksUntilThePrinterIsReady) {
  const TempDir home;
  const std::string folder = home / "later";
  std::thread maker([&] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ::mkdir(folder.c_str(), 0700);
  });
  const Ran ran = run(home, {"-P", "file:" + folder + "/out.prn", "--send", "--wait=5000000000000000000", "form-feed"});
  maker.join();
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_GE(ran.seconds, 1.0);
  EXPECT_EQ(read_all(folder + "/out.prn"), "\f");
}

TEST(CommandLineEndToEnd, ChirpPlaysAfterEachCommandOnlyWhenAskedFor) {
  constexpr double pit_hz = 1193180.0;
  constexpr std::uint16_t chirp[] = {700, 650, 600, 550, 500};
  const TempDir home;
  const std::string wav = home / "out.wav";
  std::ofstream(home / ".asoundrc") << "pcm.!default { type file slave.pcm \"null\" file \"" << wav
                                    << "\" format \"wav\" }\n";
  const std::string file = home / "out.prn";
  const Ran silent = run(home, {"-P", "file:" + file, "--send", "form-feed"});
  EXPECT_EQ(silent.status, 0) << silent.err;
  EXPECT_FALSE(fs::exists(wav));

  const Ran ran = run(home, {"-P", "file:" + file, "--send", "--chirp", "form-feed", "beeper", "line-feed"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(read_bytes(file), (Bytes{12, 12, 7, 10}));
  const Wav sound = read_wav(wav);
  const std::vector<HeardTone> tones = find_tones(sound.samples, sound.rate);
  // Two chirps, the beeper's BEL without one; a first tone may end at once at its tick.
  ASSERT_GE(tones.size(), 8u) << describe(tones);
  ASSERT_LE(tones.size(), 10u) << describe(tones);
  std::vector<int> heard;
  for (const HeardTone& tone : tones) {
    int nearest = 0;
    for (int k = 0; k < 5; ++k) {
      if (std::abs(tone.hz - pit_hz / chirp[k]) < std::abs(tone.hz - pit_hz / chirp[nearest])) nearest = k;
    }
    EXPECT_NEAR(tone.hz, pit_hz / chirp[nearest], pit_hz / chirp[nearest] * 0.03);
    heard.push_back(nearest);
  }
  // Each chirp rises through its tones and ends on the highest.
  int chirps = 0;
  for (std::size_t i = 0; i < heard.size(); ++i) {
    if (i > 0 && heard[i] > heard[i - 1]) {
      EXPECT_EQ(heard[i], heard[i - 1] + 1) << describe(tones);
    }
    if (heard[i] == 4) ++chirps;
  }
  EXPECT_EQ(chirps, 2) << describe(tones);
}

}  // namespace
}  // namespace zok::test
