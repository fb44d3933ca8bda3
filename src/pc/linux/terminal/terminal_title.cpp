#include "pc/linux/terminal/terminal_title.h"

#include "pc/linux/terminal/shown_setting.h"
#include "pc/utf8.h"

namespace zok {

namespace {
constexpr std::string_view push_title = "\x1b[22;0t";
constexpr std::string_view pop_title = "\x1b[23;0t";

// The last guard of the sequence: a character that shown_setting escapes, or a byte that is
// not UTF-8, would end it or act on the terminal; it becomes '?'. A shown text passes whole.
std::string printable(std::string_view title) {
  std::string text;
  while (!title.empty()) {
    const Utf8Char c = read_utf8(title);
    const bool whole = c.form == Utf8Char::Form::whole;
    const std::size_t length = whole ? c.length : 1;
    if (whole && !escaped_when_shown(c.code_point))
      text += title.substr(0, length);
    else
      text += '?';
    title.remove_prefix(length);
  }
  return text;
}

}  // namespace

TitleStrings title_strings(std::string_view title, const TitleCapabilities& caps) {
  const std::string text = printable(title);
  if (!caps.status_line_start.empty() && !caps.status_line_end.empty()) {
    const bool operating_system_command = caps.status_line_start.starts_with("\x1b]");
    const std::string line = caps.status_line_start + text + caps.status_line_end;
    if (operating_system_command || caps.xterm_title) {
      if (!caps.title_stack) return {};
      return {std::string(push_title) + line, line, std::string(pop_title)};
    }
    return {line, line, caps.status_line_hide};
  }
  // Ended by ST rather than BEL: a BEL is what the error box writes to be heard.
  if (caps.xterm_title && caps.title_stack) {
    const std::string osc = "\x1b]2;" + text + "\x1b\\";
    return {std::string(push_title) + osc, osc, std::string(pop_title)};
  }
  return {};
}

}  // namespace zok
