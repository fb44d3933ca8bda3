/*
 * Fixes the display's kind and size in the Panel, then maps attributes by them; screen_init has to
 * come first, because a new Panel counts as colour, 25 by 80.
 */
#include "screen/panel.h"

namespace zok {

void screen_init(Panel& p) {
  const Video& video = p.pc.video();
  p.monochrome = !video.colour();
  p.cols = video.cols();
  int rows = video.rows();
  p.rows = (rows == 25 || rows == 43 || rows == 50 || rows == 60) ? rows : 25;
}

std::uint8_t screen_attr(const Panel& p, std::uint8_t attr) {
  if (!p.monochrome) return attr;
  const std::uint8_t blink = attr & 0x80;
  const int background = (attr >> 4) & 0x07;
  // Green, cyan, brown and light grey backgrounds read as the monochrome "reverse" look.
  if (background == 2 || background == 3 || background == 6 || background == 7) {
    return static_cast<std::uint8_t>(colour::black_on_grey | blink);
  }
  const int foreground = attr & 0x0F;
  // Dark grey, 8, is the intensity bit alone, so it is dropped: 0x08 becomes 0x07, not 0x0F.
  const std::uint8_t intensity = foreground == 8 ? 0 : (attr & 0x08);
  return static_cast<std::uint8_t>(blink | intensity | colour::grey_on_black);
}

}  // namespace zok
