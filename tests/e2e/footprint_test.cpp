// What the program loads: a panel that prints to a file and has not sounded its speaker has
// neither alsa-lib nor libcups (and the two dozen libraries behind libcups) in memory, nor the
// shared C++ runtime, nor ncurses (the terminfo library alone draws the screen), nor the
// maths library; alsa-lib (which brings the maths library) comes with the first tone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "e2e/pty_panel.h"
#include "support/pty_program.h"
#include "support/sound_home.h"

namespace zok::test {
namespace {

using std::chrono::milliseconds;

bool mapped(pid_t pid, const std::string& library) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("/" + library) != std::string::npos) return true;
  return false;
}

TEST(Footprint, PrinterAndSoundLibrariesAreLoadedOnlyWhenNeeded) {
  PtyPanel panel;
  ASSERT_TRUE(panel.wait_for("Master Control Center"));
  const pid_t pid = panel.program.pid();
  for (const char* library : {"libcups.so", "libgnutls.so", "libasound.so", "libncursesw.so"}) {
    EXPECT_FALSE(mapped(pid, library)) << library << " is loaded at the main menu";
  }
  // The sanitizers' runtime brings the shared C++ runtime and the maths library along.
  if (!mapped(pid, "libasan.so")) {
    for (const char* library : {"libstdc++.so", "libm.so"}) {
      EXPECT_FALSE(mapped(pid, library)) << library << " is loaded at the main menu";
    }
  }
  panel.program.type("I");
  ASSERT_TRUE(panel.wait_printed({27, '@'}));
  EXPECT_TRUE(panel.program.read_until([&] { return mapped(pid, "libasound.so"); }, milliseconds(20000)))
      << "the chirp did not load alsa-lib";
  EXPECT_FALSE(mapped(pid, "libcups.so"));
  panel.program.type("\x1b");
  ASSERT_TRUE(panel.program.wait_exit(milliseconds(20000)));
}

// The window's size costs nothing in memory: the PC's screen is at most 80 x 60 whatever the
// window, which holds it in its middle. The largest window a terminal can say it has, at the
// start or after it, against the usual one.
TEST(Footprint, TheLargestWindowCostsTheMemoryOfTheUsualOne) {
  constexpr int largest = 65535;
  struct Case {
    const char* name;
    int rows, cols;         // at the start
    bool grown_to_largest;  // after the first frame
  };
  const Case cases[] = {
      {"usual", 25, 80, false}, {"largest at the start", largest, largest, false}, {"largest after it", 25, 80, true}};
  long usual_kib = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SoundHome home;
    PtyProgram program(
        {ZOK_BINARY},
        {"TERM=xterm-256color", "LC_ALL=C.UTF-8", home.env(), "ZOKPRINT_PRINTER=file:" + std::string(home / "printer")},
        c.rows, c.cols);
    auto drawn = [&] { return program.output().find("Master Control Center") != std::string::npos; };
    ASSERT_TRUE(program.read_until(drawn, milliseconds(20000))) << output_tail(program.output());
    if (c.grown_to_largest) {
      const std::size_t before = program.output().size();
      program.resize(largest, largest);
      ASSERT_TRUE(program.read_until(
          [&] { return program.output().find("Master Control Center", before) != std::string::npos; },
          milliseconds(20000)));
    }
    program.read_until_quiet(milliseconds(300), milliseconds(5000));
    // Drawn in the middle: its top row is the window's 32756th.
    if (c.rows == largest || c.grown_to_largest) {
      EXPECT_NE(program.output().find("\x1b[" + std::to_string((largest - 25) / 2 + 1) + ";"), std::string::npos)
          << output_tail(program.output());
    }
    program.type("\x1b");
    const auto exit = program.wait_exit(milliseconds(20000));
    ASSERT_TRUE(exit);
    EXPECT_EQ(describe_status(exit->status), "exit 0");
    if (usual_kib == 0) usual_kib = exit->usage.ru_maxrss;
    EXPECT_LT(exit->usage.ru_maxrss, usual_kib + 1024) << "KiB, against " << usual_kib << " in the usual window";
  }
}

}  // namespace
}  // namespace zok::test
