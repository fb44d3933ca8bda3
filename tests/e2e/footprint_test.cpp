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

}  // namespace
}  // namespace zok::test
