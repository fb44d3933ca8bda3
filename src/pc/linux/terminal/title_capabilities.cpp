#include "pc/linux/terminal/title_capabilities.h"

#include <string>
#include <string_view>

#include "pc/linux/terminal/terminfo.h"

namespace zok {

namespace {
// rxvt-unicode and st take the title but ignore the title stack, whatever their entries say.
bool keeps_title_stack(std::string_view term) {
  for (std::string_view without : {"rxvt", "st-", "stterm"})
    if (term.starts_with(without)) return false;
  return term != "st";
}
}  // namespace

TitleCapabilities title_capabilities(const char* term) {
  TitleCapabilities caps;
  std::string error;
  const auto entry = Terminfo::load(term, error);
  if (!entry) return caps;
  // tsl moves to a column of the status line: its start.
  caps.status_line_start = Terminfo::with(entry->tsl, 0);
  caps.status_line_end = entry->fsl;
  caps.status_line_hide = entry->dsl;
  caps.xterm_title = entry->xt;
  caps.title_stack = keeps_title_stack(term);
  return caps;
}

}  // namespace zok
