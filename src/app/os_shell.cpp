#include "app/os_shell.h"

#include "screen/cursor.h"
#include "screen/error_box.h"
#include "screen/window.h"

namespace zok {

void os_shell(Panel& p) {
  constexpr std::uint8_t clear_attr = 0x0A;  // light green on black
  constexpr std::string_view banner = "ZOK-Print Dos shell               Type EXIT to return....\n";

  cursor_show(p);
  auto copy = screen_save(p);
  // Without a copy the shell runs all the same; the panel is then not put back afterwards.
  if (!copy) win_error(p, "Could not save screen to memory");
  screen_clear(p, clear_attr);
  p.pc.stdout_write(banner);
  p.pc.shell_run();
  if (copy) screen_restore(p, std::move(*copy));
  cursor_hide(p);
}

}  // namespace zok
