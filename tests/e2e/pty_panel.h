#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/pty_program.h"
#include "support/sound_home.h"
#include "support/temp_dir.h"
#include "support/terminal_screen.h"

namespace zok::test {

// zokprint on an 80x25 pseudo-terminal of its own, read back through a terminal emulator,
// with the printer a file in a private HOME and the speaker on ALSA's null device.
struct PtyPanel {
  // `printer` is the ZOKPRINT_PRINTER setting; empty for the file in the directory. `argv`
  // starts another program in the panel's place; `env` changes the environment further; with
  // `baud`, the terminal is at the end of a serial line of that speed (PtyProgram).
  explicit PtyPanel(const std::string& printer = "", const std::vector<std::string>& argv = {},
                    const std::vector<std::string>& env = {}, int baud = 0);

  // Waits (generously) until the screen shows the text.
  ::testing::AssertionResult wait_for(const std::string& text);
  // What the printer's file holds.
  std::vector<std::uint8_t> printed() const;
  ::testing::AssertionResult wait_printed(const std::vector<std::uint8_t>& bytes);
  // Whether the terminal is as it was before the start: main screen, cursor shown, modes
  // reset, the line discipline's modes restored.
  ::testing::AssertionResult given_back() const;

  // Where the emulator's answers to the program's questions go; null: to the program at once.
  std::function<void(std::string_view)> on_answer;

  SoundHome dir;
  std::string printer_file;
  test::PtyProgram program;
  test::TerminalScreen screen;
};

// A way the panel is ended, and the exit status it gives: keys typed, else a signal sent,
// else the terminal hangs up.
struct WayOut {
  const char* name;
  const char* keys;
  int sig;
  int status;
  friend void PrintTo(const WayOut& w, std::ostream* os) { *os << w.name; }
};
// Ends the panel that way.
void end_by(PtyPanel& panel, const WayOut& way);

// The last bytes of a program's output, escapes shown, for a failure message.
std::string output_tail(const std::string& out);

}  // namespace zok::test
