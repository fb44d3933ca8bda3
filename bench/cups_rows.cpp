/*
 * Times a zokprint binary against the standard CUPS clients and prints one table row for each
 * comparison. Programs are spawned directly with their output discarded, and each kind of run is
 * repeated in turns so that a drift in the machine's load falls on both sides before the medians
 * are taken. Listing is timed to the program's exit, but sending is timed to the arrival of the
 * jobs at a loopback listener that stands in for the printer. Both halves share one scheduler: the
 * sending half prints to a queue that the listing half made.
 */
#include "bench/cups_rows.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/loopback_listener.h"
#include "support/private_cupsd.h"
#include "support/temp_dir.h"

// POSIX leaves this declaration to the program. start() hands it to its children, so they see the
// environment as cups_rows() has changed it.
extern char** environ;

namespace zok::bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int runs = 7;       // of each kind, the programs taking turns
constexpr int commands = 10;  // a --send of several, against as many lp runs
// Must ascend, as queues are only ever added: the steps create 1, then 99, then 400 more.
const int queue_counts[] = {1, 100, 500};

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Starts the program with its output thrown away; its pid.
pid_t start(const std::vector<std::string>& argv) {
  // These pointers borrow the strings of argv, which must stay alive until the spawn returns.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // posix_spawnp returns an error number instead of setting errno; any failure becomes -1, which
  // finish() turns down.
  if (posix_spawnp(&pid, args[0], &files, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&files);
  return pid;
}

// True only for a normal exit with status 0. The test for a positive pid must come first, since
// waitpid(-1) would wait for any child at all.
bool finish(pid_t pid) {
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Wall time of a whole run, ms; negative when it failed.
double timed_run(const std::vector<std::string>& argv) {
  const auto begin = Clock::now();
  const bool ok = finish(start(argv));
  return ok ? ms_since(begin) : -1;
}

// A tie counts as met.
void row(const std::string& what, double zok, double peer, const std::string& peer_name) {
  std::printf("%-46s %10.1f %10.1f  %s\n", what.c_str(), zok, peer,
              (zok <= peer ? "met (at most " + peer_name + "'s)" : "MISSED (" + peer_name + " is faster)").c_str());
}

}  // namespace

void cups_rows(const std::string& zokprint) {
  std::fprintf(stderr, "CUPS: a private scheduler, queues, --printers and --send...\n");
  const test::TempDir home;
  ::setenv("HOME", home.path().c_str(), 1);
  ::setenv("CUPS_SERVERROOT", home.path().c_str(), 1);
  // LPDEST and PRINTER name a default destination to the CUPS clients, so a value from the
  // caller's shell could change what is measured.
  for (const char* name : {"LPDEST", "PRINTER", "ZOKPRINT_PRINTER"}) ::unsetenv(name);
  test::PrivateCupsd cupsd;  // points CUPS_SERVER at itself
  test::LoopbackListener printer;
  const std::string device = "socket://127.0.0.1:" + std::to_string(printer.port());
  std::printf("\n%-46s %10s %10s  %s\n", "CUPS, private cupsd on the loopback", "zokprint", "peer", "goal");

  // --printers against lpstat -p -d, as the queues grow.
  int made = 0;
  for (const int count : queue_counts) {
    std::string add;
    for (; made < count; ++made) {
      add += "lpadmin -p zokq" + std::to_string(made) + " -E -v " + device + " && ";
    }
    // The closing "true" completes the last "&&", and the chain stops at the first lpadmin that
    // fails.
    if (!add.empty() && !cupsd.run(add + "true")) {
      std::fprintf(stderr, "zok_bench: the queues could not be made:\n%s", cupsd.log().c_str());
      return;
    }
    std::vector<double> zok, lpstat;
    for (int i = 0; i < runs; ++i) {
      zok.push_back(timed_run({zokprint, "--printers"}));
      lpstat.push_back(timed_run({"lpstat", "-p", "-d"}));
    }
    row("--printers, " + std::to_string(count) + " queue" + (count == 1 ? "" : "s") + ", ms (median)", median(zok),
        median(lpstat), "lpstat -p -d");
  }

  // From the start to the printer's having the bytes: one command, then ten in one run
  // against ten lp runs.
  const std::string file = home / "form-feed.prn";
  std::ofstream(file) << '\f';
  // Running total of jobs sent over all runs, which the listener's count is compared with: one
  // round adds 1 + 1 + 10 + 10 = 22.
  std::size_t printed = 0;
  const auto to_printer = [&](const std::vector<std::string>& argv, int jobs, bool wait_for_exit_first) {
    const auto begin = Clock::now();
    const pid_t pid = start(argv);
    if (wait_for_exit_first) finish(pid);
    printed += static_cast<std::size_t>(jobs);
    const bool got = printer.jobs(printed, 20).size() == printed;
    // Taken before the wait for the exit, so the program's own shutdown is not counted.
    const double ms = ms_since(begin);
    if (!wait_for_exit_first) finish(pid);
    return got ? ms : -1;
  };
  std::vector<double> zok_one, lp_one, zok_many, lp_many;
  std::vector<std::string> send = {zokprint, "-P", "cups:zokq0", "--send"};
  for (int k = 0; k < commands; ++k) send.push_back("form-feed");
  for (int i = 0; i < runs; ++i) {
    zok_one.push_back(to_printer({zokprint, "-P", "cups:zokq0", "--send", "form-feed"}, 1, false));
    lp_one.push_back(to_printer({"lp", "-d", "zokq0", "-o", "raw", file}, 1, false));
    zok_many.push_back(to_printer(send, commands, false) / commands);
    const auto begin = Clock::now();
    // One lp after another, each paying for its own start-up, where zokprint starts once for all
    // ten.
    for (int k = 0; k < commands; ++k) finish(start({"lp", "-d", "zokq0", "-o", "raw", file}));
    printed += commands;
    printer.jobs(printed, 20);
    lp_many.push_back(ms_since(begin) / commands);
  }
  row("--send 1 command, start to printer, ms", median(zok_one), median(lp_one), "lp -o raw");
  row("--send 10 commands, per command, ms", median(zok_many), median(lp_many), "lp -o raw");
}

}  // namespace zok::bench
