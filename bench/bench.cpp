// The benchmark: zokprint against `dialog --menu` with ten items, on the same 80x25
// pseudo-terminal (TERM=xterm-256color, LANG=C.UTF-8), in one run; one table of both.
//
//   zok_bench PATH-TO-ZOKPRINT
//
// Start-up is the wall time from the fork to the moment the bytes that complete the first
// frame have arrived (the screen no longer changes after them), median of 21 starts, the two
// programs taking turns. A Down key's bytes are the median of 41 keys; their floor is the
// fewest bytes that redraw the cells that changed. Idle is 10 s of waiting for a key: CPU time
// from the scheduler's accounting, then system calls by strace for another 10 s. Peak memory
// is wait4's maximum resident set of the session that took the keys. For zokprint alone, with
// the printer a file and ALSA's default device the null plugin: the CPU time of one chirp
// (rusage of runs with 1 and 11 re-Initialize commands, each left to finish, against none)
// and the time from the hot key to the printer's bytes in the file.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/process_usage.h"
#include "bench/redraw_floor.h"
#include "support/pty_program.h"
#include "support/sound_home.h"
#include "support/terminal_screen.h"

namespace zok::bench {
namespace {

namespace fs = std::filesystem;
using std::chrono::duration;
using test::Clock;
using test::PtyProgram;
using test::TerminalScreen;
using test::describe_status;
using std::chrono::milliseconds;

constexpr int rows = 25;
constexpr int cols = 80;
constexpr int starts = 21;
constexpr int down_keys = 41;
constexpr int chirps = 10;
constexpr auto idle_period = std::chrono::seconds(10);
// A program whose output pauses this long has drawn what it means to draw.
constexpr milliseconds frame_quiet(300);
constexpr milliseconds key_quiet(150);

struct Subject {
  std::string name;
  std::vector<std::string> argv;
  std::vector<std::string> env;
  std::string drawn;  // text that the complete first frame shows
};

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double ms_between(Clock::time_point a, Clock::time_point b) { return duration<double, std::milli>(b - a).count(); }

double cpu_ms(const rusage& u) {
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// A subject on its pseudo-terminal with an emulator reading its output and answering it.
struct Session {
  explicit Session(const Subject& s) : program(s.argv, s.env, rows, cols), screen(rows, cols, [this](std::string_view a) { program.answer(a); }) {
    program.on_output = [this](std::string_view bytes) { screen.feed(bytes); };
  }
  void first_frame(const Subject& s) {
    program.read_until_quiet(frame_quiet, milliseconds(10000));
    if (!screen.contains(s.drawn)) fail(s.name + " did not draw its first frame; the screen shows:\n" + screen.text(0));
  }
  rusage end(const Subject& s) {
    program.type("\x1b");
    const auto exit = program.wait_exit(milliseconds(10000));
    if (!exit) fail(s.name + " did not end on Esc");
    return exit->usage;
  }
  PtyProgram program;
  TerminalScreen screen;
};

struct Start {
  double frame_ms;
  double frame_bytes;
};

Start start_once(const Subject& s) {
  Session session(s);
  session.first_frame(s);
  // The frame is complete with the chunk after which the screen is the final one.
  const auto final_cells = session.screen.cells();
  TerminalScreen replay(rows, cols);
  std::size_t bytes = 0;
  Start result{-1, 0};
  for (const auto& chunk : session.program.chunks()) {
    replay.feed(chunk.bytes);
    bytes += chunk.bytes.size();
    if (replay.cells() == final_cells) {
      result = {ms_between(session.program.started(), chunk.at), static_cast<double>(bytes)};
      break;
    }
  }
  session.end(s);
  return result;
}

struct Session_figures {
  double down_bytes = 0;
  double down_floor = 0;
  double idle_cpu_ms = -1;
  std::optional<SyscallCount> idle_calls;
  double peak_kib = 0;
};

Session_figures keys_and_idle(const Subject& s) {
  Session session(s);
  session.first_frame(s);
  // The cursor keys in the form the program asked for (DECCKM: application or normal).
  const std::string& out = session.program.output();
  const auto app = out.rfind("\x1b[?1h");
  const auto normal = out.rfind("\x1b[?1l");
  const bool application = app != std::string::npos && (normal == std::string::npos || app > normal);
  const std::string down = application ? "\x1bOB" : "\x1b[B";

  // dialog stops at its last item where zokprint wraps to the first: there Home (not
  // counted) takes the bar back up, and the Down is tried again.
  const std::string home = application ? "\x1bOH" : "\x1b[H";
  std::vector<double> bytes;
  std::vector<double> floors;
  for (int tries = 0; static_cast<int>(bytes.size()) < down_keys; ++tries) {
    if (tries > 4 * down_keys) fail(s.name + " does not move its bar on Down");
    const auto before = session.screen.cells();
    const std::size_t size = session.program.output().size();
    session.program.type(down);
    session.program.read_until_quiet(key_quiet, milliseconds(5000));
    const auto after = session.screen.cells();
    if (after == before) {
      session.program.type(home);
      session.program.read_until_quiet(key_quiet, milliseconds(5000));
      continue;
    }
    bytes.push_back(static_cast<double>(session.program.output().size() - size));
    floors.push_back(static_cast<double>(redraw_floor(before, after, cols)));
  }
  Session_figures f;
  f.down_bytes = median(bytes);
  f.down_floor = median(floors);

  session.program.read_until_quiet(milliseconds(1000), milliseconds(5000));
  const auto cpu_before = cpu_ns(session.program.pid());
  std::this_thread::sleep_for(idle_period);
  const auto cpu_after = cpu_ns(session.program.pid());
  if (cpu_before && cpu_after) f.idle_cpu_ms = static_cast<double>(*cpu_after - *cpu_before) / 1e6;
  f.idle_calls = count_syscalls(session.program.pid(), idle_period);
  f.peak_kib = static_cast<double>(session.end(s).ru_maxrss);
  return f;
}

struct Chirp {
  double first_cpu_ms;  // the first after start-up, when ALSA first reads its configuration
  double cpu_ms;        // every one after
  double hot_key_ms;
};

std::uintmax_t size_of(const fs::path& p) {
  std::error_code ec;
  const auto n = fs::file_size(p, ec);
  return ec ? 0 : n;
}

std::size_t threads_of(pid_t pid) {
  std::error_code ec;
  const fs::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task", ec);
  return ec ? 0 : static_cast<std::size_t>(std::distance(tasks, fs::directory_iterator()));
}

// Waits up to `limit` for the condition; whether it came.
template <typename F>
bool wait_until(F done, milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

// One run of zokprint with `presses` re-Initialize commands, each left to finish: the bytes in
// the file, then the chirp played and the playback thread gone again. The run's CPU time, and
// the time from each hot key to the two bytes in the printer's file.
double chirp_run(const Subject& s, const fs::path& printer, int presses, std::vector<double>& hot_key_ms) {
  Session session(s);
  session.first_frame(s);
  const pid_t pid = session.program.pid();
  for (int i = 0; i < presses; ++i) {
    const std::uintmax_t size = size_of(printer);
    const auto typed = Clock::now();
    session.program.type("I");
    if (!wait_until([&] { return size_of(printer) >= size + 2; }, milliseconds(5000))) fail("re-Initialize sent nothing to " + printer.string());
    hot_key_ms.push_back(ms_between(typed, Clock::now()));
    if (!wait_until([&] { return threads_of(pid) > 1; }, milliseconds(2000))) fail("no playback thread started for the chirp");
    if (!wait_until([&] { return threads_of(pid) == 1; }, milliseconds(10000))) fail("the playback thread did not end after the chirp");
    session.program.read_until_quiet(milliseconds(100), milliseconds(5000));
  }
  return cpu_ms(session.end(s));
}

Chirp measure_chirp(const Subject& s, const fs::path& printer) {
  std::vector<double> none;
  std::vector<double> one;
  std::vector<double> more;
  std::vector<double> hot_key_ms;
  for (int i = 0; i < 3; ++i) {
    none.push_back(chirp_run(s, printer, 0, hot_key_ms));
    one.push_back(chirp_run(s, printer, 1, hot_key_ms));
    more.push_back(chirp_run(s, printer, 1 + chirps, hot_key_ms));
  }
  return {median(one) - median(none), (median(more) - median(one)) / chirps, median(hot_key_ms)};
}

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

void row(const std::string& what, const std::string& zok, const std::string& dialog, const std::string& ratio, const std::string& goal) {
  std::printf("%-44s %12s %12s %8s  %s\n", what.c_str(), zok.c_str(), dialog.c_str(), ratio.c_str(), goal.c_str());
}

std::string verdict(bool met) { return met ? "met" : "MISSED"; }

int run(const std::string& zokprint) {
  // The speaker plays into ALSA's null device: the synthesizer runs as with a sound card.
  const test::SoundHome home;
  const fs::path printer = home / "printer";
  const std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL", "LC_CTYPE", "NO_COLOR",
                                        home.env()};
  Subject zok{"zokprint", {zokprint}, env, "Master Control Center"};
  zok.env.push_back("ZOKPRINT_PRINTER=file:" + printer.string());
  Subject dialog{"dialog",
                 {"dialog", "--title", "ZOK-Printer", "--menu", "Master Control Center", "20", "40", "10",
                  "1", "re-Initialize", "2", "Line spacing", "3", "printing stYle", "4", "printing Color",
                  "5", "Enhancement", "6", "iBm codes", "7", "Odds & Ends", "8", "RESERVED", "9", "RESERVED",
                  "10", "oSshell"},
                 env,
                 "oSshell"};

  std::fprintf(stderr, "starting each program %d times...\n", starts);
  std::vector<double> zok_ms, zok_bytes, dialog_ms, dialog_bytes;
  for (int i = 0; i < starts; ++i) {
    const Start a = start_once(zok);
    const Start b = start_once(dialog);
    zok_ms.push_back(a.frame_ms);
    zok_bytes.push_back(a.frame_bytes);
    dialog_ms.push_back(b.frame_ms);
    dialog_bytes.push_back(b.frame_bytes);
  }
  std::fprintf(stderr, "Down keys and %lld s idle, each program...\n", static_cast<long long>(idle_period.count() * 2));
  const Session_figures zf = keys_and_idle(zok);
  const Session_figures df = keys_and_idle(dialog);
  std::fprintf(stderr, "chirps...\n");
  const Chirp chirp = measure_chirp(zok, printer);

  auto ratio = [](double a, double b) { return b > 0 ? fixed(a / b, 2) : std::string("-"); };
  auto calls = [](const std::optional<SyscallCount>& c) { return c ? std::to_string(c->calls) : std::string("n/a"); };
  const double zok_start = median(zok_ms);
  const double dialog_start = median(dialog_ms);
  std::printf("\n");
  row("", "zokprint", "dialog", "ratio", "goal");
  row("start to first complete frame, ms (median)", fixed(zok_start, 1), fixed(dialog_start, 1), ratio(zok_start, dialog_start),
      verdict(zok_start <= dialog_start) + " (no slower than dialog)");
  row("bytes of the first frame", fixed(median(zok_bytes), 0), fixed(median(dialog_bytes), 0),
      ratio(median(zok_bytes), median(dialog_bytes)), "");
  row("bytes for one Down key (median)", fixed(zf.down_bytes, 0), fixed(df.down_bytes, 0), ratio(zf.down_bytes, df.down_bytes), "");
  row("  floor: the changed cells redrawn", fixed(zf.down_floor, 0), fixed(df.down_floor, 0), "", "");
  row("  Down key bytes / floor", ratio(zf.down_bytes, zf.down_floor), ratio(df.down_bytes, df.down_floor), "",
      verdict(zf.down_bytes <= 2 * zf.down_floor) + " (at most 2)");
  row("system calls in 10 s waiting for a key", calls(zf.idle_calls), calls(df.idle_calls), "",
      verdict(zf.idle_calls && zf.idle_calls->calls == 0) + " (none)");
  row("CPU time in 10 s waiting for a key, ms", fixed(zf.idle_cpu_ms, 3), fixed(df.idle_cpu_ms, 3), "",
      verdict(zf.idle_cpu_ms == 0) + " (none)");
  row("peak resident memory, KiB", fixed(zf.peak_kib, 0), fixed(df.peak_kib, 0), ratio(zf.peak_kib, df.peak_kib),
      verdict(zf.peak_kib <= df.peak_kib) + " (no more than dialog)");
  row("CPU time of one chirp, ms", fixed(chirp.cpu_ms, 2), "", "", verdict(chirp.cpu_ms < 5) + " (under 5)");
  row("  the first after start-up, ms", fixed(chirp.first_cpu_ms, 2), "", "", verdict(chirp.first_cpu_ms < 5) + " (under 5)");
  row("hot key to printer bytes in the file, ms", fixed(chirp.hot_key_ms, 2), "", "", "");
  if (zf.idle_calls && !zf.idle_calls->names.empty()) std::printf("\nzokprint's calls while idle: %s\n", zf.idle_calls->names.c_str());
  if (df.idle_calls && !df.idle_calls->names.empty()) std::printf("dialog's calls while idle: %s\n", df.idle_calls->names.c_str());
  return 0;
}

}  // namespace
}  // namespace zok::bench

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PATH-TO-ZOKPRINT\n", argv[0]);
    return 2;
  }
  try {
    return zok::bench::run(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zok_bench: %s\n", e.what());
    return 1;
  }
}
