/*
 * Runs terminal programs on pseudo-terminals, measures what their first frame and a Down key cost,
 * and prints two tables with goals. A Session starts one program, reads its first frame, feeds it
 * to a terminal emulator, and is finished with end(), which yields the resource usage.
 * first_frames opens a fresh Session for each start, while down_keys sends its keys within one.
 * Both set the bytes sent against floors computed from the emulator's cells. print_size_curve
 * measures each size and program before it prints the first table.
 */
#include "bench/size_curve.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/process_usage.h"
#include "bench/redraw_floor.h"
#include "support/pty_program.h"
#include "support/terminal_screen.h"

namespace zok::bench {
namespace {

using std::chrono::milliseconds;
using test::PtyProgram;
using test::TerminalScreen;

struct Size {
  int rows, cols;
};
// Rows come first here, though the table prints columns first: {25, 80} is shown as 80x25. That
// entry must stay first, as the baseline of the largest window's goal and the size of the colour
// depth table.
constexpr Size sizes[] = {{25, 80}, {25, 81}, {43, 132}, {60, 200}, {300, 1000}};
constexpr int starts = 7;
constexpr int keys = 31;
// Each of these erases in the background and repeats.
constexpr Offers offers{true, true};
constexpr milliseconds frame_quiet(300);
constexpr milliseconds key_quiet(100);

struct Depth {
  const char* name;
  std::vector<std::string> env;
};
// The first entry also serves the whole size curve, whose heading names xterm-16color.
const Depth depths[] = {
    {"16 colours (xterm-16color)", {"TERM=xterm-16color"}},
    {"256 colours (xterm-256color)", {"TERM=xterm-256color"}},
    {"by value (COLORTERM=truecolor)", {"TERM=xterm-256color", "COLORTERM=truecolor"}},
    {"by value (xterm-direct)", {"TERM=xterm-direct"}},
};

// Takes a copy because it sorts. The 7 starts give v[3] and the 31 keys v[15], the true middles;
// no samples give 0.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

std::vector<std::string> with(std::vector<std::string> env, const std::vector<std::string>& more) {
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

// A program on its pseudo-terminal. Until the first frame is complete no emulator reads its
// output: setting one up for a large window, and its reading of that screen, would delay the
// moments the bytes are taken at (and set up before the fork, it would count in the program's
// peak memory). The question where the cursor is gets `answer` (what the emulator answered in
// a session before), or an emulator reads what came so far to answer it.
struct Session {
  Session(const Sized& s, Size window, const std::vector<std::string>& env, const std::string& answer = "")
      : size(window), program(s.argv, with(s.env, env), size.rows, size.cols) {
    program.on_output = [this, answer](std::string_view bytes) {
      unread += bytes;
      // The search covers the bytes gathered since the last question, so one split between two
      // chunks is still found.
      if (unread.find("\x1b[6n") == std::string::npos) return;
      if (answer.empty()) {
        screen().feed(unread);
      } else {
        program.answer(answer);
        // The answered bytes move to held, so that the next chunk does not find the same question
        // again, and reach the emulator later.
        held += unread;
      }
      unread.clear();
    };
    program.read_until_quiet(frame_quiet, milliseconds(20000));
    // held goes first because its bytes were sent earlier; from here on the emulator follows each
    // chunk as it arrives.
    screen().feed(held + unread);
    program.on_output = [this](std::string_view bytes) { screen().feed(bytes); };
    if (!screen().contains(s.drawn)) throw std::runtime_error(s.name + " did not draw its first frame");
  }
  TerminalScreen& screen() {
    if (!emulator)
      emulator.emplace(size.rows, size.cols, [this](std::string_view a) {
        answered += a;
        program.answer(a);
      });
    return *emulator;
  }
  rusage end() {
    program.type("\x1b");
    const auto exit = program.wait_exit(milliseconds(20000));
    if (!exit) throw std::runtime_error("a program did not end on Esc");
    return exit->usage;
  }
  // Down is ESC O B while application cursor keys are on (ESC [ ? 1 h) and ESC [ B otherwise; the
  // later of the two switches in the output decides.
  std::string down() const {
    const std::string& out = program.output();
    const auto app = out.rfind("\x1b[?1h");
    const auto normal = out.rfind("\x1b[?1l");
    return app != std::string::npos && (normal == std::string::npos || app > normal) ? "\x1bOB" : "\x1b[B";
  }
  // Must stay ahead of program, whose initializer reads size.rows and size.cols: members are
  // initialized in the order they are declared.
  Size size;
  PtyProgram program;
  std::optional<TerminalScreen> emulator;
  std::string unread, held;
  std::string answered;  // by the emulator
};

struct Frame {
  double bytes = 0, floor = 0, ms = 0;
};

Frame first_frames(const Sized& s, Size size, const std::vector<std::string>& env) {
  std::vector<double> bytes, floors, ms;
  std::string answer;
  {
    // This run is not measured: it learns the emulator's answer to the cursor question, for the
    // timed starts to give without an emulator.
    Session learning(s, size, env);
    answer = learning.answered;
    learning.end();
  }
  for (int i = 0; i < starts; ++i) {
    Session session(s, size, env, answer);
    const auto final_cells = session.screen().cells();
    floors.push_back(
        static_cast<double>(first_frame_floor(final_cells, size.cols, offers, !session.screen().cursor_visible())));
    // The frame is complete with the chunk after which the screen is the final one.
    TerminalScreen replay(size.rows, size.cols);
    std::string sent;
    for (const auto& chunk : session.program.chunks()) {
      replay.feed(chunk.bytes);
      sent += chunk.bytes;
      // Later chunks that leave the cells unchanged are not counted: with chunks of 900, 300 and 6
      // bytes, the second completing the screen, the frame is 1200 bytes less titles. A start
      // where no chunk matches adds neither bytes nor time.
      if (replay.cells() == final_cells) {
        bytes.push_back(static_cast<double>(sent.size() - title_bytes(sent)));
        ms.push_back(std::chrono::duration<double, std::milli>(chunk.at - session.program.started()).count());
        break;
      }
    }
    session.end();
  }
  return {median(bytes), median(floors), median(ms)};
}

struct Keys {
  double cpu_us = 0, bytes = 0, floor = 0, peak_kib = 0;
};

Keys down_keys(const Sized& s, Size size, const std::vector<std::string>& env) {
  Session session(s, size, env);
  const std::string down = session.down();
  std::vector<double> bytes, floors, cpu_us;
  for (int i = 0; i < keys; ++i) {
    const auto before = cpu_ns(session.program.pid());
    // The old cells, cursor and pen must be copied before the key is typed: the output handler
    // feeds the emulator while the reply is read.
    const auto cells = session.screen().cells();
    const Place cursor{session.screen().cursor_row(), session.screen().cursor_col()};
    const TerminalScreen::Cell pen = session.screen().pen();
    const std::size_t sent = session.program.output().size();
    session.program.type(down);
    session.program.read_until_quiet(key_quiet, milliseconds(5000));
    // The emulator's reading of each frame is between the keys, not in the program's time.
    if (const auto after = cpu_ns(session.program.pid()); before && after)
      cpu_us.push_back(static_cast<double>(*after - *before) / 1e3);
    bytes.push_back(static_cast<double>(session.program.output().size() - sent));
    floors.push_back(static_cast<double>(redraw_floor(cells, session.screen().cells(), size.cols, offers, cursor, pen,
                                                      !session.screen().cursor_visible())));
  }
  // ru_maxrss is in KiB on Linux and is the peak of the whole session, first frame included; it is
  // known only once the program has exited.
  return {median(cpu_us), median(bytes), median(floors), static_cast<double>(session.end().ru_maxrss)};
}

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

std::string verdict(bool met) { return met ? "met" : "MISSED"; }

}  // namespace

void print_size_curve(const Sized& zokprint, const std::vector<Sized>& peers) {
  std::vector<Sized> all = {zokprint};
  all.insert(all.end(), peers.begin(), peers.end());
  std::fprintf(stderr, "the size curve and the colour depths...\n");
  struct Point {
    Frame frame;
    Keys keys;
  };
  std::vector<std::vector<Point>> points;  // by size, then by program
  for (const Size size : sizes) {
    points.emplace_back();
    for (const Sized& s : all)
      points.back().push_back({first_frames(s, size, depths[0].env), down_keys(s, size, depths[0].env)});
  }
  std::printf("\nsize curve on xterm-16color (medians of %d starts and of %d Down keys)\n", starts, keys);
  std::printf("%-9s %-9s %8s %7s %9s %8s %9s  %s\n", "size", "program", "frame B", "floor", "start ms", "Down us",
              "peak KiB", "goal");
  const Point& small = points.front().front();
  for (std::size_t k = 0; k < std::size(sizes); ++k) {
    const Size size = sizes[k];
    const std::string name = std::to_string(size.cols) + "x" + std::to_string(size.rows);
    // Stays null when no peer has that name, and the goal then rests on the floor alone.
    const Point* whiptail = nullptr;
    for (std::size_t i = 1; i < all.size(); ++i)
      if (all[i].name == "whiptail") whiptail = &points[k][i];
    for (std::size_t j = 0; j < all.size(); ++j) {
      const Point& p = points[k][j];
      std::string goal;
      // With a floor of 1000 bytes a frame of 1090 meets the goal, if whiptail sent at least 1090.
      if (j == 0 && size.cols <= 200) {
        goal = verdict(p.frame.bytes <= 1.1 * p.frame.floor && (!whiptail || p.frame.bytes <= whiptail->frame.bytes)) +
               " (frame within 1.1 x floor, at most whiptail's)";
      } else if (j == 0) {
        // Measured against zokprint's own 80x25 result: a Down of 500 us there allows 590 here but
        // not 610.
        goal = verdict(p.keys.cpu_us <= 1.2 * small.keys.cpu_us && p.frame.ms <= 1.2 * small.frame.ms &&
                       p.keys.peak_kib <= 1.2 * small.keys.peak_kib) +
               " (Down, start and peak within 1.2 x 80x25's)";
      }
      std::printf("%-9s %-9s %8s %7s %9s %8s %9s  %s\n", j == 0 ? name.c_str() : "", all[j].name.c_str(),
                  fixed(p.frame.bytes, 0).c_str(), j == 0 ? fixed(p.frame.floor, 0).c_str() : "",
                  fixed(p.frame.ms, 1).c_str(), fixed(p.keys.cpu_us, 0).c_str(), fixed(p.keys.peak_kib, 0).c_str(),
                  goal.c_str());
    }
  }

  std::printf("\n%s at 80x25 in each colour depth\n", zokprint.name.c_str());
  std::printf("%-32s %8s %7s %7s %7s  %s\n", "colours", "frame B", "floor", "Down B", "floor", "goal");
  // Each depth is measured afresh, 16 colours included. Down has the tighter margin: a floor of
  // 200 bytes lets 209 pass but not 211.
  for (const Depth& d : depths) {
    const Frame f = first_frames(zokprint, sizes[0], d.env);
    const Keys k = down_keys(zokprint, sizes[0], d.env);
    std::printf("%-32s %8s %7s %7s %7s  %s\n", d.name, fixed(f.bytes, 0).c_str(), fixed(f.floor, 0).c_str(),
                fixed(k.bytes, 0).c_str(), fixed(k.floor, 0).c_str(),
                (verdict(f.bytes <= 1.1 * f.floor && k.bytes <= 1.05 * k.floor) +
                 " (frame within 1.1 x floor, Down within 1.05 x)")
                    .c_str());
  }
}

}  // namespace zok::bench
