// The README's pictures of the panel (doc/pictures) are what the program draws: each screen is
// taken from the program again, drawn as the PC shows it, and matched pixel for pixel.
#include <gtest/gtest.h>

#include <string>

#include "support/console_font.h"
#include "support/panel_pictures.h"
#include "support/png_file.h"
#include "support/screen_picture.h"

namespace zok::test {

// Named in test listings by the picture.
void PrintTo(const PanelScreen& screen, std::ostream* out) { *out << screen.name; }

namespace {

const ConsoleFont& font() {
  static const ConsoleFont f = read_console_font(vga_font);
  return f;
}

TerminalScreen::Cell cell(char32_t ch, int fg, int bg, bool bold = false, bool blink = false, bool reverse = false) {
  return {ch, fg, bg, bold, blink, reverse};
}

// The terminal's colours are numbered in ANSI order (red 1, blue 4, yellow 3); the picture
// shows each cell in the PC's colour of that name, and its glyph from the code page 437 font.
TEST(ScreenPicture, DrawsEachCellInThePcColourOfTheTerminalsAndItsCodePage437Glyph) {
  struct Case {
    TerminalScreen::Cell cell;
    std::uint8_t glyph, fg, bg;  // code page 437 code, PC colours
  };
  const Case cases[] = {
      {cell(U'A', 1, 4), 'A', 4, 1},                        // red on blue
      {cell(U'A', 6, 3), 'A', 3, 6},                        // cyan on brown
      {cell(U'A', 11, 0), 'A', 14, 0},                      // yellow on black
      {cell(U'A', 13, 2), 'A', 13, 2},                      // light magenta on green
      {cell(U'A', -1, -1), 'A', 7, 0},                      // the default: light grey on black
      {cell(U'A', -1, -1, true), 'A', 15, 0},               // bold lights the foreground
      {cell(U'A', 1, -1, true), 'A', 12, 0},                // also a colour's
      {cell(U'A', -1, -1, false, false, true), 'A', 0, 7},  // reverse
      {cell(U'A', 14, 4, false, true), 'A', 11, 1},         // blinking: in its visible phase
      {cell(U'▒', 7, 4), 0xB1, 7, 1},
      {cell(U'╖', 11, 4), 0xB7, 14, 1},
      {cell(U'☺', 15, 0), 0x01, 15, 0},
  };
  ScreenShot shot{1, static_cast<int>(std::size(cases)), {}, false, 0, 0};
  for (const Case& c : cases) shot.cells.push_back(c.cell);
  const Picture picture = draw_screen(shot, font());
  ASSERT_EQ(picture.width, shot.cols * 8);
  ASSERT_EQ(picture.height, 16);
  for (int col = 0; col < shot.cols; ++col) {
    const Case& c = cases[col];
    SCOPED_TRACE("cell " + std::to_string(col));
    int dots = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        const bool dot = font().dot(c.glyph, x, y);
        dots += dot;
        ASSERT_EQ(picture.pixels[static_cast<std::size_t>(y * picture.width + col * 8 + x)], dot ? c.fg : c.bg)
            << "pixel " << x << "," << y;
      }
    }
    EXPECT_GT(dots, 0);
  }

  // The cursor, where it is shown, underlines its cell in the cell's foreground colour.
  shot.cursor_visible = true;
  const Picture with_cursor = draw_screen(shot, font());
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) {
      const std::size_t at = static_cast<std::size_t>(y * picture.width + x);
      EXPECT_EQ(with_cursor.pixels[at], y == 13 || y == 14 ? cases[0].fg : picture.pixels[at]) << x << "," << y;
    }
}

TEST(ScreenPicture, RefusesACellThePcCannotShow) {
  for (const TerminalScreen::Cell& bad : {cell(U'€', 7, 0), cell(U'A', 16, 0), cell(U'A', 7, -2)}) {
    const ScreenShot shot{1, 1, {bad}, false, 0, 0};
    EXPECT_THROW(draw_screen(shot, font()), std::runtime_error) << static_cast<unsigned>(bad.ch) << " " << bad.fg;
  }
}

class PanelPictures : public ::testing::TestWithParam<PanelScreen> {};

TEST_P(PanelPictures, MatchWhatTheProgramDraws) {
  const PanelScreen& screen = GetParam();
  const std::string stored = std::string(ZOK_PICTURES) + "/" + std::string(screen.name) + ".png";
  const std::string advice = "; run `make pictures` and look at the new picture before you commit it";
  const RgbPicture drawn = rgb_of(draw_screen(take_panel_screen(ZOK_BINARY, screen), font()));
  RgbPicture kept;
  try {
    kept = read_png(stored);
  } catch (const std::exception& e) {
    FAIL() << e.what() << advice;
  }
  ASSERT_TRUE(kept.width == drawn.width && kept.height == drawn.height)
      << stored << " is " << kept.width << "x" << kept.height << ", the program's screen " << drawn.width << "x"
      << drawn.height << advice;
  for (std::size_t i = 0; i < drawn.rgb.size(); ++i) {
    if (kept.rgb[i] == drawn.rgb[i]) continue;
    const int x = static_cast<int>(i / 3) % drawn.width, y = static_cast<int>(i / 3) / drawn.width;
    FAIL() << stored << " no longer shows what the program draws: the first pixel that differs is " << x << "," << y
           << ", in the cell at row " << y / font().height << ", column " << x / font().width << advice;
  }
}

INSTANTIATE_TEST_SUITE_P(, PanelPictures, ::testing::ValuesIn(panel_screens),
                         [](const ::testing::TestParamInfo<PanelScreen>& param) {
                           std::string name(param.param.name);
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace zok::test
