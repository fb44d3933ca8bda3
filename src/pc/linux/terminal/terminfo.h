#pragma once

#include <optional>
#include <string>

namespace zok {

// A terminal type's entry in the terminfo database, read once, here alone: the strings the
// renderer and the title write (without the padding that some entries put in for slow terminals: written raw, it
// would show as text; empty when the terminal lacks one), its flags and its numbers.
struct Terminfo {
  // Null with the reason when the type is not known.
  static std::optional<Terminfo> load(const char* term, std::string& error);
  // A parameterised string with its parameters filled in.
  static std::string with(const std::string& cap, int p1, int p2 = 0);

  // Cursor motion.
  std::string cup, home, hpa, vpa, cuf, cuf1, cub, cub1, cud, cud1, cuu, cuu1, cr;
  // Erasing and repeating.
  std::string clear, el, ech, rep;
  // Attributes and colours, the line-drawing set.
  std::string sgr0, bold, blink, rev, setaf, setab, smacs, rmacs, enacs, acsc;
  // The alternate screen and the cursor's visibility.
  std::string smcup, rmcup, civis, cnorm;
  // The question for the cursor's position (u7), and the form of the answer (u6).
  std::string ask_cursor, cursor_answer;
  // The status line: to it at a column (tsl), back from it (fsl), hidden (dsl).
  std::string tsl, fsl, dsl;
  bool am = false;    // writing the last column wraps
  bool xenl = false;  // ... at the next character, not at once
  bool bce = false;   // erasing fills with the current background
  bool xt = false;    // it takes the xterm title sequences
  int colors = -1, pairs = -1;
  int height = -1, width = -1;  // the size it says it has (lines, cols)
};

}  // namespace zok
