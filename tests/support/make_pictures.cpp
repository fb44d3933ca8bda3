// `make pictures`: draws the README's pictures of the panel (doc/pictures) from the program.
//   zok_make_pictures ZOKPRINT DIRECTORY
#include <cstdio>
#include <exception>
#include <string>

#include "support/console_font.h"
#include "support/panel_pictures.h"
#include "support/png_file.h"

// Runs the program afresh for each entry of panel_screens and prints a picture's path once it is
// written. The first failure ends with status 1 and leaves the earlier pictures in place; wrong
// usage gives 2.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ZOKPRINT DIRECTORY\n", argv[0]);
    return 2;
  }
  try {
    // Read before the first run, so a missing font fails at once.
    const zok::test::ConsoleFont font = zok::test::read_console_font(zok::test::vga_font);
    for (const zok::test::PanelScreen& screen : zok::test::panel_screens) {
      const std::string path = std::string(argv[2]) + "/" + std::string(screen.name) + ".png";
      zok::test::write_png(path, zok::test::draw_screen(zok::test::take_panel_screen(argv[1], screen), font));
      std::printf("%s\n", path.c_str());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
