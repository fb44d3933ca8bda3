#include "pc/linux/terminal/title_capabilities.h"

#include <curses.h>
#include <term.h>

#include <string_view>

namespace zok {

namespace {
// rxvt-unicode and st take the title but ignore the title stack, whatever their entries say.
bool keeps_title_stack(std::string_view term) {
  for (std::string_view without : {"rxvt", "st-", "stterm"})
    if (term.starts_with(without)) return false;
  return term != "st";
}

std::string string_capability(const char* name) {
  const char* value = tigetstr(name);
  return value == nullptr || value == reinterpret_cast<const char*>(-1) ? "" : value;
}
}  // namespace

TitleCapabilities title_capabilities(const char* term, int tty) {
  TitleCapabilities caps;
  TERMINAL* const before = cur_term;
  int error = 0;
  if (term == nullptr || setupterm(term, tty, &error) != OK) {
    set_curterm(before);
    return caps;
  }
  // tsl moves to a column of the status line: its start.
  const std::string tsl = string_capability("tsl");
  if (!tsl.empty()) {
    const char* at_start = tiparm(tsl.c_str(), 0);
    caps.status_line_start = at_start ? at_start : "";
  }
  caps.status_line_end = string_capability("fsl");
  caps.status_line_hide = string_capability("dsl");
  caps.xterm_title = tigetflag("XT") > 0;
  caps.title_stack = keeps_title_stack(term);
  del_curterm(cur_term);
  set_curterm(before);
  return caps;
}

}  // namespace zok
