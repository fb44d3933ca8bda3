#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zok::test {

// One cell of a captured screen with the attributes tmux reports for it: colours as indexes
// 0-255, -1 for the terminal's default; one of the PC's colours given by value or as the
// nearest of 256 as TerminalScreen::named_colour names it.
struct StyledCell {
  char32_t ch = U' ';
  int fg = -1, bg = -1;
  bool bold = false, blink = false, reverse = false;
};
using StyledScreen = std::vector<std::vector<StyledCell>>;  // [row][column]

// capture-pane -p -e output read into cells, each row filled out to `cols`.
StyledScreen parse_styled(const std::string& escapes, int cols);

// A program (by default build/zokprint) running in a detached tmux session on a private
// socket, so that a test can type at it and read its screen back as a user would see it.
class TmuxSession {
 public:
  // Starts `command` (default: the zokprint binary) in a detached tmux session on a private
  // socket, cols x rows, with the extra environment given ("NAME=value"), TERM=xterm-256color
  // unless given, escape-time 0. The session stays after the program ends (remain-on-exit) so
  // its exit status can be read. The locale is LC_ALL=C.UTF-8 unless LANG, LC_CTYPE or
  // LC_ALL is given.
  explicit TmuxSession(std::vector<std::string> env = {}, int cols = 80, int rows = 25, std::string command = "");
  ~TmuxSession();  // kills the server
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // tmux send-keys key names, e.g. "Down", "Escape", "y". An Escape that reaches the program
  // together with the next key reads as Alt with that key, as on any terminal: let the
  // program take the Escape (wait for its effect) before sending more.
  void keys(const std::string& tmux_keys);
  void text(const std::string& literal);  // send-keys -l
  std::string screen();                   // capture-pane -p (plain text, rows joined by \n)
  std::string screen_escapes();           // capture-pane -p -e (with SGR attributes)
  // Polls the screen until `needle` appears (true) or the timeout passes (false).
  bool wait_for(const std::string& needle, double timeout_s = 10);
  // Polls until `done` holds (true) or the timeout passes (false).
  bool wait_until(const std::function<bool()>& done, double timeout_s = 10);
  // Polls until the screen no longer changes for `quiet_s` seconds.
  void settle(double quiet_s = 0.3, double timeout_s = 10);
  // Waits for the program to end; its exit status, or -1 on timeout.
  int wait_exit(double timeout_s = 10);
  int cursor_row();
  int cursor_col();
  bool cursor_visible();
  // The pane's title, as the programs in it set it.
  std::string pane_title();
  // Whether the pane shows its alternate screen (a full-screen program's) or its normal one.
  bool alternate_screen();

  // The screen as cells with their attributes.
  StyledScreen cells();
  // Gives the terminal a new size, as a user dragging the window would.
  void resize(int cols, int rows);

  // The process id of the shell that runs `command`, which is the program itself when the
  // command ends by exec'ing it (as the default does): for tests that signal or trace it.
  int pid(double timeout_s = 10);

 private:
  std::string tmux(std::vector<std::string> args);
  std::string format(const std::string& fmt);
  std::string read_file(const std::string& name);

  int cols_;
  std::string socket_;
  std::string dir_;
};

}  // namespace zok::test
