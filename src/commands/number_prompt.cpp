#include "commands/number_prompt.h"

#include <cstdint>

#include "printer/chirp.h"
#include "printer/printer_port.h"
#include "screen/cursor.h"
#include "screen/error_box.h"
#include "screen/win_scan.h"
#include "screen/window.h"

namespace zok {

void number_prompt(Panel& p, int left, int right, std::string_view text, const Bytes& before, const Bytes& after) {
  constexpr int top = 22;
  constexpr int bottom = 24;
  constexpr int style = border::double_across_single_down;
  constexpr std::uint8_t border_attr = colour::yellow_on_red;
  constexpr std::uint8_t text_attr = colour::blue_on_red;

  prn_wait_ready(p);
  // Without its window the prompt goes on in the active one, and has nothing to close.
  const int handle = win_open(p, top, left, bottom, right, style, border_attr, text_attr);
  if (handle == 0) win_error(p, " Could not open window ");
  cursor_show(p);
  win_puts(p, text);
  std::int16_t value = 0;  // what goes out when the line holds no number
  win_scan(p, value);
  for (std::uint8_t byte : before) prn_send(p, byte);
  prn_send(p, static_cast<std::uint16_t>(value));
  for (std::uint8_t byte : after) prn_send(p, byte);
  done_chirp(p);
  cursor_hide(p);
  if (handle != 0) win_close(p);
}

}  // namespace zok
