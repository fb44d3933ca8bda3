#pragma once

#include <string>
#include <vector>

namespace zok::test {

// The main screen on 80 x 25, rows without their trailing blanks as tmux gives them.
inline const std::vector<std::string> main_screen = {
    "      o|                                                                 |o",
    "      o|            ╓───────────────────────────────────────╖            |o",
    "      o|            ║              ZOK-Printer              ║            |o",
    "      o|            ║         Master Control Center         ║            |o",
    "      o|            ╙───────────────────────────────────────╜            |o",
    "      o|                                                                 |o",
    "      o|                                                                 |o",
    "      o|                                                                 |o",
    "      o|                      ╒═══════════════════╕                      |o",
    "      o|                      │                   │                      |o",
    "      o|                      │  re-Initialize    │                      |o",
    "      o|                      │  Line spacing     │                      |o",
    "      o|                      │  printing stYle   │                      |o",
    "      o|                      │  printing Color   │                      |o",
    "      o|                      │  Enhancement      │                      |o",
    "      o|                      │  iBm codes        │                      |o",
    "      o|                      │  Odds & Ends      │                      |o",
    "      o|                      │  RESERVED         │                      |o",
    "      o|                      │  RESERVED         │                      |o",
    "      o|                      │  oSshell          │                      |o",
    "      o|                      │                   │                      |o",
    "      o|                      ╘═══════════════════╛                      |o",
    "      o|                                                                 |o",
    "      o|                                                                 |o",
    "      o|     ZOK-Printer Master Control Center - Epson (FX) Version      |o",
};

}  // namespace zok::test
