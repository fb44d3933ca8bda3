#pragma once

#include <string>
#include <string_view>

#include "support/screen_picture.h"

namespace zok::test {

// The screens the README shows (doc/pictures), each reached from the start as a user
// reaches it: keys typed one step after the other, each step done once its text shows.
struct PanelScreen {
  struct Step {
    std::string_view keys;
    std::string_view shows;  // empty: done once the keys have been read and the screen is still
  };
  std::string_view name;  // the picture's file name, without ".png"
  bool monochrome;        // NO_COLOR set
  bool printer_missing;   // a printer that never reads ready
  Step steps[3];          // the unused ones empty
};

inline constexpr PanelScreen panel_screens[] = {
    {"main-screen", false, false, {}},
    {"printing-style-menu", false, false, {{"y", "Printing Style Menu"}, {"\x1b[C\x1b[B", ""}}},
    {"number-prompt", false, false, {{"L", "Line Spacing Menu"}, {"2", "Enter a number"}, {"36", "0 - 255 : 36"}}},
    {"error-box", false, true, {{"E", "Printer Enhancement Menu"}, {"U", "Make sure printer"}}},
    {"monochrome", true, false, {}},
};

// Where the program's pictures are drawn from: the PC's 8x16 VGA font as Debian's console-data ships it.
inline constexpr char vga_font[] = "/usr/share/consolefonts/default8x16.psf.gz";

// Runs `program` (zokprint) on an 80x25 pseudo-terminal to the screen and returns what the
// terminal then shows; the program is ended afterwards. Throws std::runtime_error, with the
// screen, where a step's text never shows.
ScreenShot take_panel_screen(const std::string& program, const PanelScreen& screen);

}  // namespace zok::test
