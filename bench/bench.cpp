// The benchmark: zokprint against `dialog --menu` and `whiptail --menu` (where installed)
// with ten items, on the same 80x25 pseudo-terminal (LANG=C.UTF-8), in one run; one table of
// all, each figure beside its floor where it has one.
//
//   zok_bench PATH-TO-ZOKPRINT
//
// Start-up is the wall time from the fork to the moment the bytes that complete the first
// frame have arrived (the screen no longer changes after them), median of 21 starts, the
// programs taking turns, on TERM=xterm-256color; the first frame's bytes are counted there and
// on TERM=tmux-256color, against about the fewest that draw that screen with what the type
// offers (xterm-256color erases in the current background and repeats, tmux-256color says it
// does neither). A Down key's bytes are the median of 41 keys on each terminal type; their
// floor is about the fewest bytes that redraw the cells that changed (redraw_floor.h says how
// the floors are reckoned). Holding Down is 30 keys in one second, its bytes against what a 9600
// baud line carries in that second. Idle is 10 s of waiting for a key: CPU time from the
// scheduler's accounting, then system calls by strace for another 10 s. Peak memory is
// wait4's maximum resident set of the session that took the keys. For zokprint alone, with
// the printer a file and ALSA's default device the null plugin: the CPU time of one chirp
// (rusage of runs with 1 and 11 re-Initialize commands, each left to finish, against none;
// medians of 7 runs each), the peak memory of the run with one chirp, and the time from the hot
// key to the printer's bytes in the file. Keys at 10, 100 and 1000 a second, and on a 9600 baud
// line, are told where their rows are measured.
//
//   zok_bench PATH-TO-ZOKPRINT chirp
//   zok_bench PATH-TO-ZOKPRINT cups
//
// measure and print the chirp's rows alone, or the CUPS rows alone (seconds, not minutes).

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

#include "bench/cups_rows.h"
#include "bench/process_usage.h"
#include "bench/redraw_floor.h"
#include "bench/size_curve.h"
#include "support/pty_program.h"
#include "support/sound_home.h"
#include "support/terminal_screen.h"

namespace zok::bench {
namespace {

namespace fs = std::filesystem;
using std::chrono::duration;
using std::chrono::milliseconds;
using test::Clock;
using test::PtyProgram;
using test::TerminalScreen;

constexpr int rows = 25;
constexpr int cols = 80;
constexpr int starts = 21;
constexpr int tmux_starts = 5;  // bytes alone, which do not vary
constexpr int down_keys = 41;
constexpr int chirps = 10;
// Runs of each kind for the chirp's figures: the CPU a start-up costs varies by a millisecond
// from run to run, which three runs left in the first chirp's figure.
constexpr int chirp_rounds = 7;
constexpr int held_keys = 30;                     // Down held for one second
constexpr double line_bytes_per_s = 9600.0 / 10;  // a 9600 baud serial line, 8N1
constexpr auto idle_period = std::chrono::seconds(10);
// A program whose output pauses this long has drawn what it means to draw.
constexpr milliseconds frame_quiet(300);
constexpr milliseconds key_quiet(150);
// A chirp's five tones and the 150 ms the device is held after them, with room to spare.
constexpr milliseconds chirp_done(700);

struct Subject {
  std::string name;
  std::vector<std::string> argv;
  std::vector<std::string> env;
  std::string drawn;  // text that the complete first frame shows
};

struct Terminal {
  const char* term;
  Offers offers;  // as its terminfo entry says (bce, rep)
};
constexpr Terminal xterm{"xterm-256color", {true, true}};
constexpr Terminal tmux{"tmux-256color", {false, false}};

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

Subject on(const Subject& s, const Terminal& t) {
  Subject placed = s;
  placed.env.push_back(std::string("TERM=") + t.term);
  return placed;
}

// A subject on its pseudo-terminal with an emulator reading its output and answering it.
struct Session {
  // `baud`: on a serial line of that speed (PtyProgram), 0 for none.
  explicit Session(const Subject& s, int baud = 0)
      : program(s.argv, s.env, rows, cols, std::nullopt, true, baud),
        screen(rows, cols, [this](std::string_view a) { program.answer(a); }) {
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
  // The cursor keys in the form the program asked for (DECCKM: application or normal).
  std::string key(char final) const {
    const std::string& out = program.output();
    const auto app = out.rfind("\x1b[?1h");
    const auto normal = out.rfind("\x1b[?1l");
    const bool application = app != std::string::npos && (normal == std::string::npos || app > normal);
    return std::string(application ? "\x1bO" : "\x1b[") + final;
  }
  PtyProgram program;
  TerminalScreen screen;
};

struct Start {
  double frame_ms;
  double frame_bytes;
  double floor;
};

Start start_once(const Subject& s, const Terminal& t) {
  Session session(s);
  session.first_frame(s);
  // The frame is complete with the chunk after which the screen is the final one.
  const auto final_cells = session.screen.cells();
  TerminalScreen replay(rows, cols);
  std::string sent;
  Start result{-1, 0,
               static_cast<double>(first_frame_floor(final_cells, cols, t.offers, !session.screen.cursor_visible()))};
  for (const auto& chunk : session.program.chunks()) {
    replay.feed(chunk.bytes);
    sent += chunk.bytes;
    if (replay.cells() == final_cells) {
      result.frame_ms = ms_between(session.program.started(), chunk.at);
      // A title is no part of the frame.
      result.frame_bytes = static_cast<double>(sent.size() - title_bytes(sent));
      break;
    }
  }
  session.end(s);
  return result;
}

struct Keys {
  double down_bytes = 0;
  double down_floor = 0;
  double held_bytes = 0;
};

// dialog and whiptail stop at their last item where zokprint wraps to the first: there Home
// (not counted) takes the bar back up, and the Down is tried again.
Keys down_keys_on(Session& session, const Subject& s, const Offers& offers) {
  const std::string down = session.key('B');
  const std::string home = session.key('H');
  std::vector<double> bytes;
  std::vector<double> floors;
  for (int tries = 0; static_cast<int>(bytes.size()) < down_keys; ++tries) {
    if (tries > 4 * down_keys) fail(s.name + " does not move its bar on Down");
    const auto before = session.screen.cells();
    const Place cursor{session.screen.cursor_row(), session.screen.cursor_col()};
    const TerminalScreen::Cell pen = session.screen.pen();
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
    floors.push_back(
        static_cast<double>(redraw_floor(before, after, cols, offers, cursor, pen, !session.screen.cursor_visible())));
  }
  Keys k;
  k.down_bytes = median(bytes);
  k.down_floor = median(floors);
  // Held: from the first item, a key every 1/30 s for a second, and what follows them.
  session.program.type(home);
  session.program.read_until_quiet(key_quiet, milliseconds(5000));
  const std::size_t size = session.program.output().size();
  const auto start = Clock::now();
  for (int i = 0; i < held_keys; ++i) {
    session.program.type(down);
    session.program.read_until([&] { return Clock::now() >= start + milliseconds(1000 * (i + 1) / held_keys); },
                               milliseconds(1000));
  }
  session.program.read_until_quiet(key_quiet, milliseconds(5000));
  k.held_bytes = static_cast<double>(session.program.output().size() - size);
  return k;
}

struct Figures {
  Keys xterm_keys;
  Keys tmux_keys;
  double idle_cpu_ms = -1;
  std::optional<SyscallCount> idle_calls;
  double peak_kib = 0;
};

Figures keys_and_idle(const Subject& s) {
  Figures f;
  {
    const Subject t = on(s, tmux);
    Session session(t);
    session.first_frame(t);
    f.tmux_keys = down_keys_on(session, t, tmux.offers);
    session.end(t);
  }
  const Subject x = on(s, xterm);
  Session session(x);
  session.first_frame(x);
  f.xterm_keys = down_keys_on(session, x, xterm.offers);
  session.program.read_until_quiet(milliseconds(1000), milliseconds(5000));
  const auto cpu_before = cpu_ns(session.program.pid());
  std::this_thread::sleep_for(idle_period);
  const auto cpu_after = cpu_ns(session.program.pid());
  if (cpu_before && cpu_after) f.idle_cpu_ms = static_cast<double>(*cpu_after - *cpu_before) / 1e6;
  f.idle_calls = count_syscalls(session.program.pid(), idle_period);
  f.peak_kib = static_cast<double>(session.end(x).ru_maxrss);
  return f;
}

struct Chirp {
  double first_cpu_ms;  // the first after start-up, when ALSA first reads its configuration
  double cpu_ms;        // every one after
  double peak_kib;      // of a run with one chirp
  double hot_key_ms;
};

std::uintmax_t size_of(const fs::path& p) {
  std::error_code ec;
  const auto n = fs::file_size(p, ec);
  return ec ? 0 : n;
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
// the file, then the chirp played and the device given up again. The run's usage, and the time
// from each hot key to the two bytes in the printer's file.
rusage chirp_run(const Subject& s, const fs::path& printer, int presses, std::vector<double>& hot_key_ms) {
  Session session(s);
  session.first_frame(s);
  for (int i = 0; i < presses; ++i) {
    const std::uintmax_t size = size_of(printer);
    const auto typed = Clock::now();
    session.program.type("I");
    if (!wait_until([&] { return size_of(printer) >= size + 2; }, milliseconds(5000)))
      fail("re-Initialize sent nothing to " + printer.string());
    hot_key_ms.push_back(ms_between(typed, Clock::now()));
    session.program.read_until([&] { return Clock::now() >= typed + chirp_done; }, chirp_done);
    session.program.read_until_quiet(milliseconds(100), milliseconds(5000));
  }
  return session.end(s);
}

Chirp measure_chirp(const Subject& s, const fs::path& printer) {
  std::vector<double> none;
  std::vector<double> one;
  std::vector<double> one_peak;
  std::vector<double> more;
  std::vector<double> hot_key_ms;
  for (int i = 0; i < chirp_rounds; ++i) {
    none.push_back(cpu_ms(chirp_run(s, printer, 0, hot_key_ms)));
    const rusage once = chirp_run(s, printer, 1, hot_key_ms);
    one.push_back(cpu_ms(once));
    one_peak.push_back(static_cast<double>(once.ru_maxrss));
    more.push_back(cpu_ms(chirp_run(s, printer, 1 + chirps, hot_key_ms)));
  }
  return {median(one) - median(none), (median(more) - median(one)) / chirps, median(one_peak), median(hot_key_ms)};
}

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

void row(const std::string& what, const std::string& zok, const std::string& floor, const std::string& dialog,
         const std::string& whiptail, const std::string& goal) {
  std::printf("%-42s %10s %8s %10s %10s  %s\n", what.c_str(), zok.c_str(), floor.c_str(), dialog.c_str(),
              whiptail.c_str(), goal.c_str());
}

std::string verdict(bool met) { return met ? "met" : "MISSED"; }

// ---- Keys at a rate, and on a slow line ----------------------------------------------------
// Down nine times, then Up nine times, and so on: each key moves the bar one item in all three
// programs (dialog and whiptail stop at the ends of their ten items, zokprint goes round). At
// 10, 100 and 1000 keys a second for 5 s each: the bytes written from the first key until the
// program is quiet, and the time from the last key until the screen shows what it ends with.
// On a 9600 baud line (the pseudo-terminal at that speed, read no faster than the line carries
// it): five Downs in one write from the first item, and 30 keys in one second, the time from
// the last key to the final screen, medians of 5 runs.

constexpr int key_rates[] = {10, 100, 1000};
constexpr auto key_rate_period = std::chrono::seconds(5);
constexpr int slow_baud = 9600;
constexpr double slow_line_bytes_per_s = slow_baud / 10.0;
constexpr int slow_runs = 5;

struct Typed {
  double bytes = 0;
  double last_key_ms = 0;  // until the screen is final
  double floor_bytes = 0;  // what redraws the cells the keys changed
};

// Types the keys `pace` apart, all in one write for a pace of zero, from the first item.
Typed typed(Session& session, const std::vector<std::string>& keys, Clock::duration pace, const Offers& offers) {
  session.program.type(session.key('H'));
  session.program.read_until_quiet(key_quiet, milliseconds(20000));
  const auto before = session.screen.cells();
  const Place cursor{session.screen.cursor_row(), session.screen.cursor_col()};
  const TerminalScreen::Cell pen = session.screen.pen();
  Clock::time_point changed{};
  session.program.on_output = [&](std::string_view bytes) {
    const auto was = session.screen.cells();
    session.screen.feed(bytes);
    if (session.screen.cells() != was) changed = session.program.chunks().back().at;
  };
  const std::size_t size = session.program.output().size();
  Clock::time_point last_key;
  if (pace == Clock::duration::zero()) {
    std::string all;
    for (const std::string& k : keys) all += k;
    session.program.type(all);
    last_key = Clock::now();
  } else {
    auto moment = Clock::now();
    for (const std::string& k : keys) {
      session.program.read_until_moment(moment);
      session.program.type(k);
      last_key = Clock::now();
      moment += pace;
    }
  }
  session.program.read_until_quiet(key_quiet, milliseconds(60000));
  session.program.on_output = [&session](std::string_view bytes) { session.screen.feed(bytes); };
  Typed t;
  t.bytes = static_cast<double>(session.program.output().size() - size);
  t.last_key_ms = std::max(0.0, ms_between(last_key, changed));
  t.floor_bytes = static_cast<double>(
      redraw_floor(before, session.screen.cells(), cols, offers, cursor, pen, !session.screen.cursor_visible()));
  return t;
}

std::vector<std::string> zigzag(const Session& session, int keys) {
  std::vector<std::string> v;
  for (int i = 0; i < keys; ++i) v.push_back(session.key((i / 9) % 2 == 0 ? 'B' : 'A'));
  return v;
}

struct KeyFigures {
  std::vector<Typed> at_rates;  // in the order of key_rates
  Typed slow_five;              // medians
  Typed slow_held;
};

KeyFigures key_figures(const Subject& s) {
  KeyFigures f;
  {
    Session session(s);
    session.first_frame(s);
    for (int rate : key_rates) {
      const int keys = rate * static_cast<int>(key_rate_period.count());
      f.at_rates.push_back(typed(session, zigzag(session, keys),
                                 std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / rate,
                                 xterm.offers));
    }
    session.end(s);
  }
  Session session(s, slow_baud);
  session.first_frame(s);
  std::vector<double> five_ms, five_bytes, five_floor, held_ms;
  for (int i = 0; i < slow_runs; ++i) {
    const Typed five = typed(session, zigzag(session, 5), Clock::duration::zero(), xterm.offers);
    five_ms.push_back(five.last_key_ms);
    five_bytes.push_back(five.bytes);
    five_floor.push_back(five.floor_bytes);
    held_ms.push_back(typed(session, zigzag(session, held_keys),
                            std::chrono::duration_cast<Clock::duration>(milliseconds(1000)) / held_keys, xterm.offers)
                          .last_key_ms);
  }
  session.end(s);
  f.slow_five = {median(five_bytes), median(five_ms), median(five_floor)};
  f.slow_held = {0, median(held_ms), 0};
  return f;
}

// The rows, each program's figure in its column; the floors from zokprint's own screens: at a
// rate, a Down's for each key, where each is drawn (keys that come while the last is still
// being drawn merge, and the bytes can be fewer); on the slow line, the time the line takes to
// carry the bytes that redraw what the last key changed.
void key_rows(const std::vector<Subject>& subjects, const std::vector<KeyFigures>& figures, double down_floor) {
  auto cell = [&](const char* name, auto value) {
    for (std::size_t k = 1; k < subjects.size(); ++k)
      if (subjects[k].name == name) return value(figures[k]);
    return std::string("-");
  };
  auto line = [&](const std::string& what, auto value, const std::string& floor, const std::string& goal) {
    row(what, value(figures[0]), floor, cell("dialog", value), cell("whiptail", value), goal);
  };
  for (std::size_t r = 0; r < std::size(key_rates); ++r) {
    const std::string rate = std::to_string(key_rates[r]) + " keys/s for 5 s";
    const double keys = key_rates[r] * static_cast<double>(key_rate_period.count());
    line(
        rate + ", bytes", [&](const KeyFigures& f) { return fixed(f.at_rates[r].bytes, 0); },
        fixed(keys * down_floor, 0), "(floor: a Down's for each key drawn)");
    line(
        "  last key to final screen, ms", [&](const KeyFigures& f) { return fixed(f.at_rates[r].last_key_ms, 1); }, "0",
        "");
  }
  const KeyFigures& z = figures[0];
  line(
      "five Downs at once at 9600 baud, bytes", [](const KeyFigures& f) { return fixed(f.slow_five.bytes, 0); },
      fixed(z.slow_five.floor_bytes, 0),
      verdict(z.slow_five.bytes <= 1.25 * z.slow_five.floor_bytes) + " (one frame: at most 1.25 x floor)");
  line(
      "  last key to final screen, ms", [](const KeyFigures& f) { return fixed(f.slow_five.last_key_ms, 1); },
      fixed(1000 * z.slow_five.floor_bytes / slow_line_bytes_per_s, 1), "");
  line(
      "held Down 30 keys/s at 9600 baud, ms", [](const KeyFigures& f) { return fixed(f.slow_held.last_key_ms, 1); },
      fixed(1000 * down_floor / slow_line_bytes_per_s, 1),
      verdict(z.slow_held.last_key_ms <= 100) + " (last key to final screen within 100 ms)");
}
// ---- end of keys at a rate ------------------------------------------------------------------

bool on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (std::size_t at = 0; at <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', at), dirs.size());
    if (::access((dirs.substr(at, end - at) + "/" + name).c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  return false;
}

// The figures of one program, from the starts and the sessions.
struct Column {
  Start xterm_start;  // medians
  Start tmux_start;
  Figures figures;
};

Column measure(const Subject& s, const std::vector<Start>& on_xterm, const std::vector<Start>& on_tmux) {
  auto medians = [](const std::vector<Start>& v) {
    std::vector<double> ms, bytes, floors;
    for (const Start& x : v) {
      ms.push_back(x.frame_ms);
      bytes.push_back(x.frame_bytes);
      floors.push_back(x.floor);
    }
    return Start{median(ms), median(bytes), median(floors)};
  };
  return {medians(on_xterm), medians(on_tmux), keys_and_idle(s)};
}

void chirp_rows(const Chirp& chirp) {
  row("  after a chirp, KiB", fixed(chirp.peak_kib, 0), "", "", "", verdict(chirp.peak_kib < 4096) + " (under 4096)");
  row("CPU time of one chirp, ms", fixed(chirp.cpu_ms, 2), "", "", "", verdict(chirp.cpu_ms < 1) + " (under 1)");
  row("  the first after start-up, ms", fixed(chirp.first_cpu_ms, 2), "", "", "",
      verdict(chirp.first_cpu_ms < 2) + " (under 2)");
  row("hot key to printer bytes in the file, ms", fixed(chirp.hot_key_ms, 2), "", "", "", "");
}

int run(const std::string& zokprint, bool chirp_only) {
  // The speaker plays into ALSA's null device: the synthesizer runs as with a sound card.
  const test::SoundHome home;
  const fs::path printer = home / "printer";
  const std::vector<std::string> env = {"TERM",     "LANG=C.UTF-8", "LC_ALL",  "LC_CTYPE",
                                        "NO_COLOR", "COLORTERM",    home.env()};
  Subject zok{"zokprint", {zokprint}, env, "Master Control Center"};
  zok.env.push_back("ZOKPRINT_PRINTER=file:" + printer.string());
  if (chirp_only) {
    chirp_rows(measure_chirp(on(zok, xterm), printer));
    return 0;
  }
  const std::vector<std::string> menu = {"--title",
                                         "ZOK-Printer",
                                         "--menu",
                                         "Master Control Center",
                                         "20",
                                         "40",
                                         "10",
                                         "1",
                                         "re-Initialize",
                                         "2",
                                         "Line spacing",
                                         "3",
                                         "printing stYle",
                                         "4",
                                         "printing Color",
                                         "5",
                                         "Enhancement",
                                         "6",
                                         "iBm codes",
                                         "7",
                                         "Odds & Ends",
                                         "8",
                                         "RESERVED",
                                         "9",
                                         "RESERVED",
                                         "10",
                                         "oSshell"};
  std::vector<Subject> subjects = {zok};
  for (const char* peer : {"dialog", "whiptail"}) {
    if (!on_path(peer)) continue;
    Subject s{peer, {peer}, env, "oSshell"};
    s.argv.insert(s.argv.end(), menu.begin(), menu.end());
    subjects.push_back(s);
  }

  std::fprintf(stderr, "starting each program %d times...\n", starts);
  std::vector<std::vector<Start>> xterm_runs(subjects.size()), tmux_runs(subjects.size());
  for (int i = 0; i < starts; ++i) {
    for (std::size_t k = 0; k < subjects.size(); ++k) {
      xterm_runs[k].push_back(start_once(on(subjects[k], xterm), xterm));
      if (i < tmux_starts) tmux_runs[k].push_back(start_once(on(subjects[k], tmux), tmux));
    }
  }
  std::fprintf(stderr, "Down keys on two terminal types and %lld s idle, each program...\n",
               static_cast<long long>(idle_period.count() * 2));
  std::vector<Column> columns;
  for (std::size_t k = 0; k < subjects.size(); ++k)
    columns.push_back(measure(subjects[k], xterm_runs[k], tmux_runs[k]));
  std::fprintf(stderr, "chirps...\n");
  const Chirp chirp = measure_chirp(on(zok, xterm), printer);
  std::fprintf(stderr, "keys at 10, 100 and 1000 a second, and on a 9600 baud line, each program...\n");
  std::vector<KeyFigures> key_columns;
  for (const Subject& s : subjects) key_columns.push_back(key_figures(on(s, xterm)));

  auto peer = [&](const char* name, auto figure) {
    for (std::size_t k = 1; k < subjects.size(); ++k)
      if (subjects[k].name == name) return figure(columns[k]);
    return std::string("-");
  };
  auto peers_max = [&](auto value) {
    double best = -1;
    for (std::size_t k = 1; k < subjects.size(); ++k)
      best = best < 0 ? value(columns[k]) : std::min(best, value(columns[k]));
    return best;
  };
  auto calls = [](const std::optional<SyscallCount>& c) { return c ? std::to_string(c->calls) : std::string("n/a"); };
  const Column& z = columns[0];
  auto line = [&](const std::string& what, auto value, int decimals, const std::string& floor,
                  const std::string& goal) {
    row(what, fixed(value(z), decimals), floor,
        peer("dialog", [&](const Column& c) { return fixed(value(c), decimals); }),
        peer("whiptail", [&](const Column& c) { return fixed(value(c), decimals); }), goal);
  };
  std::printf("\n");
  row("", "zokprint", "floor", "dialog", "whiptail", "goal");
  double whiptail_start = -1;
  for (std::size_t k = 1; k < subjects.size(); ++k)
    if (subjects[k].name == "whiptail") whiptail_start = columns[k].xterm_start.frame_ms;
  line(
      "start to first complete frame, ms (median)", [](const Column& c) { return c.xterm_start.frame_ms; }, 1, "",
      whiptail_start < 0 ? "" : verdict(z.xterm_start.frame_ms <= whiptail_start) + " (no slower than whiptail)");
  line(
      "first frame bytes, xterm-256color", [](const Column& c) { return c.xterm_start.frame_bytes; }, 0,
      fixed(z.xterm_start.floor, 0),
      verdict(z.xterm_start.frame_bytes <= 1.1 * z.xterm_start.floor) + " (at most 1.1 x floor)");
  line(
      "first frame bytes, tmux-256color", [](const Column& c) { return c.tmux_start.frame_bytes; }, 0,
      fixed(z.tmux_start.floor, 0),
      verdict(z.tmux_start.frame_bytes <= 1.1 * z.tmux_start.floor) + " (at most 1.1 x floor)");
  line(
      "Down key bytes, xterm-256color (median)", [](const Column& c) { return c.figures.xterm_keys.down_bytes; }, 0,
      fixed(z.figures.xterm_keys.down_floor, 0),
      verdict(z.figures.xterm_keys.down_bytes <= 1.05 * z.figures.xterm_keys.down_floor) + " (at most 1.05 x floor)");
  line(
      "Down key bytes, tmux-256color (median)", [](const Column& c) { return c.figures.tmux_keys.down_bytes; }, 0,
      fixed(z.figures.tmux_keys.down_floor, 0),
      verdict(z.figures.tmux_keys.down_bytes <= 1.05 * z.figures.tmux_keys.down_floor) + " (at most 1.05 x floor)");
  line(
      "holding Down 1 s at 30 keys/s, bytes", [](const Column& c) { return c.figures.xterm_keys.held_bytes; }, 0,
      fixed(line_bytes_per_s, 0), "(the floor: what a 9600 baud line carries in that second)");
  row("system calls in 10 s waiting for a key", calls(z.figures.idle_calls), "0",
      peer("dialog", [&](const Column& c) { return calls(c.figures.idle_calls); }),
      peer("whiptail", [&](const Column& c) { return calls(c.figures.idle_calls); }),
      verdict(z.figures.idle_calls && z.figures.idle_calls->calls == 0) + " (none)");
  line(
      "CPU time in 10 s waiting for a key, ms", [](const Column& c) { return c.figures.idle_cpu_ms; }, 3, "0",
      verdict(z.figures.idle_cpu_ms == 0) + " (none)");
  const double leanest_peer = peers_max([](const Column& c) { return c.figures.peak_kib; });
  line(
      "peak resident memory at the main menu, KiB", [](const Column& c) { return c.figures.peak_kib; }, 0, "",
      verdict(leanest_peer < 0 || z.figures.peak_kib <= leanest_peer) + " (no more than the peers)");
  chirp_rows(chirp);
  key_rows(subjects, key_columns, z.figures.xterm_keys.down_floor);
  for (std::size_t k = 0; k < subjects.size(); ++k) {
    const auto& c = columns[k].figures.idle_calls;
    if (c && !c->names.empty()) std::printf("%s's calls while idle: %s\n", subjects[k].name.c_str(), c->names.c_str());
  }
  cups_rows(zokprint);

  std::vector<Sized> peers;
  for (std::size_t k = 1; k < subjects.size(); ++k)
    if (subjects[k].name == "whiptail")
      peers.push_back({subjects[k].name, subjects[k].argv, subjects[k].env, subjects[k].drawn});
  print_size_curve({zok.name, zok.argv, zok.env, zok.drawn}, peers);
  return 0;
}

}  // namespace
}  // namespace zok::bench

int main(int argc, char** argv) {
  const std::string section = argc == 3 ? argv[2] : "";
  if (argc < 2 || argc > 3 || (argc == 3 && section != "chirp" && section != "cups")) {
    std::fprintf(stderr, "usage: %s PATH-TO-ZOKPRINT [chirp | cups]\n", argv[0]);
    return 2;
  }
  try {
    if (section == "cups") {
      zok::bench::cups_rows(argv[1]);
      return 0;
    }
    return zok::bench::run(argv[1], section == "chirp");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zok_bench: %s\n", e.what());
    return 1;
  }
}
