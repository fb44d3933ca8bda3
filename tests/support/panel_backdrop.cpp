/*
 * Builds the expected text and colours of a whole panel screen by putting the shared rows around
 * those a test gives. Text and attributes run in parallel, one attribute letter for each character
 * cell, so a change to the shape of one needs the same change in the other.
 */
#include "support/panel_backdrop.h"

namespace zok::test {

namespace {
// Rows 0 to 6, the last one ended by a newline too, so that the caller's rows follow directly. The
// spaces at the row ends count as cells.
constexpr std::string_view top_text =
    R"(      o|                                                                 |o     
      o|            ╓───────────────────────────────────────╖            |o     
      o|            ║              ZOK-Printer              ║            |o     
      o|            ║         Master Control Center         ║            |o     
      o|            ╙───────────────────────────────────────╜            |o     
      o|                                                                 |o     
      o|                                                                 |o     
)";
constexpr std::string_view footer_text =
    R"(      o|     ZOK-Printer Master Control Center - Epson (FX) Version      |o     )";

constexpr std::string_view top_attrs =
    R"(.....ppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppp....
.....pppppppppppppppyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyppppppppppppppp....
.....pppppppppppppppywwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwyssppppppppppppp....
.....pppppppppppppppywwwwwwwwwbbbbbbbbbbbbbbbbbbbbbwwwwwwwwwyssppppppppppppp....
.....pppppppppppppppyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyssppppppppppppp....
.....pppppppppppppppppsssssssssssssssssssssssssssssssssssssssssppppppppppppp....
.....ppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppp....
)";
constexpr std::string_view footer_attrs =
    R"(.....ppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppp....)";
}  // namespace

std::string with_backdrop_text(std::string_view rows) {
  // `rows` comes without a final newline, as one is added here: 7 + 17 + 1 rows make the 25.
  return std::string(top_text) + std::string(rows) + "\n" + std::string(footer_text);
}

std::string with_backdrop_attrs(std::string_view rows) {
  return std::string(top_attrs) + std::string(rows) + "\n" + std::string(footer_attrs);
}

}  // namespace zok::test
