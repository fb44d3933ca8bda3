/*
 * Runs a program on a pseudo-terminal of 25 rows by 80 columns and keeps a picture of what it
 * draws. Output read from the program is fed to the emulated screen, and the screen's answers go
 * back to the program or to a test's own handler. The waiting methods drive that reading, then
 * judge the screen or the printer file. After the program has ended, the output, screen and
 * terminal modes show whether the terminal was restored.
 */
#include "e2e/pty_panel.h"

#include <signal.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace zok::test {

using std::chrono::milliseconds;

namespace {
constexpr milliseconds patience(20000);

// The caller's entries come after the defaults, so TERM=xterm-direct follows TERM=xterm-256color.
// An empty printer means a file in the panel's own directory.
std::vector<std::string> environment(const SoundHome& dir, const std::string& printer,
                                     const std::vector<std::string>& more) {
  std::vector<std::string> env = {"TERM=xterm-256color",
                                  "LANG=C.UTF-8",
                                  "LC_ALL",
                                  "NO_COLOR",
                                  "COLORTERM",
                                  dir.env(),
                                  "SHELL=/bin/true",
                                  "ZOKPRINT_PRINTER=" + (printer.empty() ? "file:" + (dir / "printer") : printer)};
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

// Flags and control characters count; line speeds are not compared.
bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Whether the last time the output set a mode, it set it back afterwards.
bool turned_off(const std::string& out, std::string_view on, std::string_view off) {
  // The last positions decide: on at 10 and off at 50 passes, off only at 5 fails. A mode never
  // set passes too.
  const auto set = out.rfind(on);
  return set == std::string::npos || (out.rfind(off) != std::string::npos && out.rfind(off) > set);
}
}  // namespace

PtyPanel::PtyPanel(const std::string& printer, const std::vector<std::string>& argv,
                   const std::vector<std::string>& env, int baud)
    : printer_file(dir / "printer"),
      program(argv.empty() ? std::vector<std::string>{ZOK_BINARY} : argv, environment(dir, printer, env), 25, 80,
              std::nullopt, true, baud),
      screen(25, 80, [this](std::string_view answer) {
        if (on_answer)
          on_answer(answer);
        else
          program.answer(answer);
      }) {
  // Attached in the body, when the screen it feeds is already constructed.
  program.on_output = [this](std::string_view bytes) { screen.feed(bytes); };
}

::testing::AssertionResult PtyPanel::wait_for(const std::string& text) {
  if (program.read_until([&] { return screen.contains(text); }, patience)) return ::testing::AssertionSuccess();
  std::string shown;
  for (int r = 0; r < screen.rows(); ++r) shown += screen.text(r) + "\n";
  return ::testing::AssertionFailure() << "\"" << text << "\" never showed; the screen:\n" << shown;
}

// Reads the file afresh on each call; one that does not exist yet gives an empty result.
std::vector<std::uint8_t> PtyPanel::printed() const {
  std::ifstream in(printer_file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

::testing::AssertionResult PtyPanel::wait_printed(const std::vector<std::uint8_t>& bytes) {
  if (program.read_until([&] { return printed() == bytes; }, patience)) return ::testing::AssertionSuccess();
  std::string got;
  for (std::uint8_t b : printed()) got += " " + std::to_string(b);
  return ::testing::AssertionFailure() << "the printer holds" << got;
}

::testing::AssertionResult PtyPanel::given_back() const {
  const std::string& out = program.output();
  if (screen.alternate_screen())
    return ::testing::AssertionFailure() << "the alternate screen is still up: " << output_tail(out);
  if (!screen.cursor_visible()) return ::testing::AssertionFailure() << "the cursor is hidden: " << output_tail(out);
  if (!turned_off(out, "\x1b[?1h", "\x1b[?1l"))
    return ::testing::AssertionFailure() << "cursor keys left in application mode: " << output_tail(out);
  if (!turned_off(out, "\x1b=", "\x1b>"))
    return ::testing::AssertionFailure() << "keypad left in application mode: " << output_tail(out);
  if (!same_modes(program.modes(), program.modes_at_start()))
    return ::testing::AssertionFailure() << "the terminal's modes were not given back";
  return ::testing::AssertionSuccess();
}

// Keeps the last 200 bytes: 250 bytes start at 50, shorter output at 0, as the unsigned
// subtraction would wrap. Escape and bell are spelled out so that the message does not trigger
// them.
std::string output_tail(const std::string& out) {
  std::string shown;
  for (char c : out.substr(out.size() > 200 ? out.size() - 200 : 0)) {
    if (c == 0x1b)
      shown += "\\e";
    else if (c == '\a')
      shown += "\\a";
    else
      shown += c;
  }
  return shown;
}

// Keys win over a signal; with neither, the terminal hangs up.
void end_by(PtyPanel& panel, const WayOut& way) {
  if (way.keys) {
    panel.program.type(way.keys);
  } else if (way.sig) {
    EXPECT_EQ(::kill(panel.program.pid(), way.sig), 0);
  } else {
    panel.program.hang_up();
  }
}

}  // namespace zok::test
