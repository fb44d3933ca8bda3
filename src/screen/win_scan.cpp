#include "screen/win_scan.h"

#include <string>

#include "screen/scan_decimal.h"
#include "screen/window.h"

namespace zok {

namespace {
// The line's buffer holds 160 characters with its terminator.
constexpr std::size_t line_max = 159;
}  // namespace

void win_scan(Panel& p, std::int16_t& value) {
  std::string line;
  for (;;) {
    // Only the character counts: the keypad's Enter and Ctrl-M end the line as Enter does.
    const char ch = static_cast<char>(p.pc.key_wait() & 0xFF);
    if (ch == '\r') break;
    if (ch == '\b') {
      if (!line.empty()) {
        line.pop_back();
        win_puts(p, "\b \b");
      }
    } else if (ch >= 32 && ch <= 126 && line.size() < line_max) {
      line += ch;
      win_puts(p, std::string_view(&ch, 1));
    }
  }
  win_puts(p, "\n");
  scan_decimal(line, value);
}

}  // namespace zok
