#pragma once

#include <string>
#include <string_view>

#include "support/screen_fixture.h"

namespace zok::test {

// The panel's colours as the golden screens letter them: . the screen before the panel (grey
// on black)  p paper  y yellow on blue (windows, borders)  w white on blue (title, hot keys)
// b blinking subtitle  s shadow  m menu text  c not selectable  r bar.
inline const Legend panel_legend = {{'.', 0x07}, {'p', 0x70}, {'y', 0x1E}, {'w', 0x1F}, {'b', 0x9E},
                                    {'s', 0x08}, {'m', 0x1D}, {'c', 0x13}, {'r', 0x4F}};

// A whole 80 x 25 screen of the panel from the rows that differ from one screen to the next
// (7 to 23): the backdrop that every screen shares goes around them, the paper's top row and
// the title window above (rows 0 to 6), the footer below (row 24). As screen_text and, with
// panel_legend, screen_attrs give a screen.
std::string with_backdrop_text(std::string_view rows);
std::string with_backdrop_attrs(std::string_view rows);

}  // namespace zok::test
