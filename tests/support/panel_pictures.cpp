#include "support/panel_pictures.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "support/pty_program.h"
#include "support/sound_home.h"
#include "support/terminal_screen.h"

namespace zok::test {

namespace {

constexpr int rows = 25, cols = 80;
constexpr milliseconds patience(20000);
// How long the screen must stay unchanged to count as drawn: the panel writes each frame at
// once and then waits for a key.
constexpr milliseconds still(500);

std::vector<std::string> environment(const SoundHome& home, const PanelScreen& screen) {
  // The speaker plays into ALSA's null device, the printer is a file in the home or one in a
  // folder that is not there.
  const std::filesystem::path printer = home / (screen.printer_missing ? "absent/printer" : "printer");
  return {"TERM=xterm-256color",
          "LC_ALL=C.UTF-8",
          "LINES",
          "COLUMNS",
          screen.monochrome ? "NO_COLOR=1" : "NO_COLOR",
          "COLORTERM",
          home.env(),
          "SHELL=/bin/true",
          "ZOKPRINT_PRINTER=file:" + printer.string()};
}

std::string shown(const TerminalScreen& terminal) {
  std::string out;
  for (int r = 0; r < terminal.rows(); ++r) out += terminal.text(r) + "\n";
  return out;
}

}  // namespace

ScreenShot take_panel_screen(const std::string& program, const PanelScreen& screen) {
  const SoundHome home;
  PtyProgram run({program}, environment(home, screen), rows, cols);
  TerminalScreen terminal(rows, cols, [&run](std::string_view answer) { run.answer(answer); });
  run.on_output = [&terminal](std::string_view bytes) { terminal.feed(bytes); };

  auto wait_for = [&](std::string_view text) {
    if (!run.read_until([&] { return terminal.contains(text); }, patience))
      throw std::runtime_error(std::string(screen.name) + ": \"" + std::string(text) +
                               "\" never showed; the screen:\n" + shown(terminal));
  };
  wait_for("Epson (FX) Version");
  for (const PanelScreen::Step& step : screen.steps) {
    if (step.keys.empty()) break;
    if (!run.type(step.keys) || !run.read_until_taken(patience))
      throw std::runtime_error(std::string(screen.name) + ": the program took no keys");
    if (!step.shows.empty()) wait_for(step.shows);
  }
  if (!run.read_until_quiet(still, patience))
    throw std::runtime_error(std::string(screen.name) + ": the screen never stood still");
  return {rows, cols, terminal.cells(), terminal.cursor_visible(), terminal.cursor_row(), terminal.cursor_col()};
}

}  // namespace zok::test
