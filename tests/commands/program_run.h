#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/sim/sim_pc.h"

namespace zok::test {

// The whole program on a simulated PC, with a copy of the screen each time it waits for a key:
// screens[0] is the main menu as it first waits.
struct ProgramRun {
  SimPc pc;
  std::vector<Video> screens;

  ProgramRun();
  // Keys as typed on the US layout; "\x1b" is Esc, "\r" Enter.
  void type(std::string_view text) { pc.type(text); }
  // Runs the program over the script, which must end it with Esc in the main menu.
  void run();
};

// The characters under the selection bar (attribute 0x4F), row by row.
std::string bar_text(const Video& video);

// Every cell (glyph, then the attributes in hex) and the cursor, for cell-for-cell comparisons
// that show a readable difference.
std::string dump(const Video& video);
// The cells outside a rectangle alone, without the cursor.
std::string dump_outside(const Video& video, int top, int left, int bottom, int right);

// The rising chirp that confirms a command: five tones of one tick each from the tick on.
std::vector<SimPc::Tone> chirp_from(std::uint64_t tick);

// Whether the printer got exactly these bytes after one readiness check, followed at once by
// the chirp (or by no tone at all without it).
::testing::AssertionResult sent_once(const SimPc& pc, const std::vector<std::uint8_t>& bytes, bool chirp = true);

}  // namespace zok::test
