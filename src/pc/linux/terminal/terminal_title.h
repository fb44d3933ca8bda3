#pragma once

#include <string>
#include <string_view>

namespace zok {

// What a terminal offers for a title, from its terminfo entry.
struct TitleCapabilities {
  std::string status_line_start;  // tsl at column 0; empty when it has none
  std::string status_line_end;    // fsl
  std::string status_line_hide;   // dsl
  bool xterm_title = false;       // XT: it takes the xterm title sequences
  bool title_stack = true;        // it keeps a stack of titles (CSI 22;0t and 23;0t)
};

// What to write to show a title, to show it in place of ours while ours shows, and to give the
// terminal back its own at the end.
struct TitleStrings {
  std::string show;
  std::string change;
  std::string give_back;
};

// The title in the terminal's status line where it has one (tsl ... fsl), else as the xterm
// title (OSC 2) where it takes that, else nothing. A title that goes out as an operating
// system command (OSC, which is what tsl is on tmux and screen) is an xterm-style title: the
// user's own is pushed on the title stack first (CSI 22;0t) and popped at the end (CSI 23;0t),
// and goes out only where the terminal keeps that stack, so that none is left with ours; a
// status line of another kind is hidden again (dsl). What comes from outside in the title is
// to be shown already as every such text is (shown_setting); a character that is escaped
// there (a control character would end the sequence or act on the terminal), or a byte that
// is not UTF-8, is shown as '?'.
TitleStrings title_strings(std::string_view title, const TitleCapabilities& caps);

}  // namespace zok
