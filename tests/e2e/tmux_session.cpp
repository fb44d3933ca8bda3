/*
 * Drives a program inside a detached tmux server by spawning a short-lived tmux client for each
 * request and reading what it prints. The constructor writes a configuration and two shell scripts
 * into a temporary directory, then starts the session; the scripts leave the program's pid and
 * exit status there as files. The waiting methods poll those files or the captured screen against
 * a steady-clock deadline. Captures with escapes can be turned into cells by replaying their
 * attributes. The destructor stops the server before deleting the directory the scripts live in.
 */
#include "e2e/tmux_session.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "pc/utf8.h"
#include "support/terminal_screen.h"

extern char** environ;

namespace zok::test {
namespace {

using Clock = std::chrono::steady_clock;

std::chrono::steady_clock::duration seconds(double s) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

void pause_poll() { std::this_thread::sleep_for(std::chrono::milliseconds(40)); }

// The "=" is part of the comparison, so TERM does not match an entry such as TERMINFO=x.
bool has_name(const std::vector<std::string>& env, const std::string& name) {
  for (const auto& e : env)
    if (e.compare(0, name.size() + 1, name + "=") == 0) return true;
  return false;
}

// Runs tmux with these arguments (no shell in between) and returns what it printed.
std::string run(const std::vector<std::string>& args, int& status) {
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child performs these in order: stdout must be duplicated from the pipe before the pipe's
  // own descriptors are closed. Stderr is left as the test's.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv;
  // The pointers borrow the strings in args, which outlive the spawn; the null pointer ends the
  // list.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // Failure comes back as the return value, not through errno.
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    throw std::runtime_error("cannot run tmux");
  }
  std::string text;
  char buf[4096];
  // Read to the end before waiting: a child with more output than the pipe holds would otherwise
  // block in write while we block in waitpid. The end is seen only because our copy of the write
  // end is closed above.
  for (;;) {
    ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  // -1 stands for a child that did not exit by itself, such as one ended by a signal.
  status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return text;
}

// tmux ends every row with a line feed; rows are joined by them.
std::string trim_newline(std::string s) {
  // Takes off one line feed at most, so empty rows at the bottom still count: a 10-row capture
  // keeps the 9 line feeds between its rows.
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// Applies one SGR sequence's parameters to the pen.
void apply_sgr(const std::vector<int>& params, StyledCell& pen) {
  // Codes not listed here leave the pen as it is. The bright ranges follow the eight plain
  // colours: 91 gives 91 - 90 + 8 = 9.
  for (std::size_t i = 0; i < params.size(); ++i) {
    const int p = params[i];
    if (p == 0)
      pen = StyledCell{};
    else if (p == 1)
      pen.bold = true;
    else if (p == 5)
      pen.blink = true;
    else if (p == 7)
      pen.reverse = true;
    else if (p == 22)
      pen.bold = false;
    else if (p == 25)
      pen.blink = false;
    else if (p == 27)
      pen.reverse = false;
    else if (p >= 30 && p <= 37)
      pen.fg = p - 30;
    else if (p == 39)
      pen.fg = -1;
    else if (p >= 40 && p <= 47)
      pen.bg = p - 40;
    else if (p == 49)
      pen.bg = -1;
    else if (p >= 90 && p <= 97)
      pen.fg = p - 90 + 8;
    else if (p >= 100 && p <= 107)
      pen.bg = p - 100 + 8;
    else if ((p == 38 || p == 48) && i + 2 < params.size() && params[i + 1] == 5) {
      (p == 38 ? pen.fg : pen.bg) = TerminalScreen::named_colour(params[i + 2]);
      // Step over the operands, or they would be read as codes of their own: in 38;5;1 the 5 would
      // turn on blink and the 1 bold.
      i += 2;
    } else if ((p == 38 || p == 48) && i + 4 < params.size() && params[i + 1] == 2) {
      // Packs red, green and blue into 24 bits: 255;128;0 becomes 0xFF8000.
      const int rgb = params[i + 2] << 16 | params[i + 3] << 8 | params[i + 4];
      (p == 38 ? pen.fg : pen.bg) = TerminalScreen::named_colour(TerminalScreen::by_value + rgb);
      i += 4;
    }
  }
}

}  // namespace

// The pen lives across line feeds, so attributes carry over to the next row until a sequence
// changes them. Empty input gives one blank row.
StyledScreen parse_styled(const std::string& escapes, int cols) {
  StyledScreen screen(1);
  StyledCell pen;
  for (std::size_t i = 0; i < escapes.size();) {
    const auto b = static_cast<unsigned char>(escapes[i]);
    if (b == '\n') {
      screen.emplace_back();
      ++i;
    } else if (b == 0x1B && i + 1 < escapes.size() && escapes[i + 1] == '[') {
      std::size_t j = i + 2;
      // Starting with one zero makes a bare ESC [ m a reset, and an omitted number reads as 0:
      // "1;31" gives {1, 31}, ";1" gives {0, 1}.
      std::vector<int> params{0};
      while (j < escapes.size() && ((escapes[j] >= '0' && escapes[j] <= '9') || escapes[j] == ';')) {
        if (escapes[j] == ';')
          params.push_back(0);
        else
          params.back() = params.back() * 10 + (escapes[j] - '0');
        ++j;
      }
      if (j < escapes.size() && escapes[j] == 'm') apply_sgr(params, pen);
      // Skips the final byte too, so sequences other than SGR vanish without making a cell. A
      // sequence cut off by the end of the text puts i past the end, which stops the loop.
      i = j + 1;
    } else {
      // One UTF-8 character (a byte that is not one, as it is).
      const Utf8Char read = read_utf8(std::string_view(escapes).substr(i));
      const bool whole = read.form == Utf8Char::Form::whole;
      StyledCell cell = pen;
      cell.ch = whole ? read.code_point : b;
      screen.back().push_back(cell);
      i += whole ? read.length : 1;
    }
  }
  // Short rows gain default blanks and longer ones are cut, so callers can index columns 0 to cols
  // - 1.
  for (auto& row : screen) row.resize(static_cast<std::size_t>(cols));
  return screen;
}

TmuxSession::TmuxSession(std::vector<std::string> env, int cols, int rows, std::string command) : cols_(cols) {
  static std::atomic<int> counter{0};
  // The process id separates test processes running at once, the counter the sessions within one
  // process.
  socket_ = "zok-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  std::string tmpl = (std::filesystem::temp_directory_path() / "zok-tmux-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the name is copied to dir_ only afterwards.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  dir_ = tmpl;

  if (!has_name(env, "TERM")) env.push_back("TERM=xterm-256color");
  // The panel draws its frames in code page 437 glyphs: give it a UTF-8 locale unless the
  // test chooses one.
  if (!has_name(env, "LC_ALL") && !has_name(env, "LC_CTYPE") && !has_name(env, "LANG")) env.push_back("LC_ALL=C.UTF-8");
  std::string term;
  for (const auto& e : env)
    if (e.compare(0, 5, "TERM=") == 0) term = e.substr(5);

  const std::string conf = dir_ + "/tmux.conf";
  // tmux sets TERM in its panes from default-terminal, so the chosen value has to go here as well.
  // The stream is a temporary: the file is flushed and closed at the end of the statement, before
  // tmux reads it.
  std::ofstream(conf) << "set -g remain-on-exit on\n"
                         "set -s escape-time 0\n"
                         "set -g status off\n"
                         "set -g default-shell /bin/sh\n"
                         "set -g default-terminal '"
                      << term
                      << "'\n"
                         "set -g history-limit 0\n";

  // tmux scrolls a dead pane up a line to tell it is dead, which would spoil the last screen:
  // a wrapper keeps the pane alive after the program, with its exit status in a file. The
  // wrapper catches the job-control signals (its child gets them at their defaults again)
  // so that Ctrl-C or Ctrl-Z in the pane reach the program alone.
  if (command.empty()) command = std::string("exec '") + ZOK_BINARY + "'";
  // The pid is written before the command runs, and exec keeps it, so it is then the program's
  // own.
  std::ofstream(dir_ + "/command.sh") << "echo $$ > '" << dir_ << "/pid'\n" << command << "\n";
  // The status is written under another name and then renamed, so a reader polling for the file
  // never finds it half written.
  std::ofstream(dir_ + "/run.sh") << "trap : INT TERM HUP QUIT TSTP\n"
                                  << "sh '" << dir_ << "/command.sh'\n"
                                  << "echo $? > '" << dir_ << "/status.tmp'\n"
                                  << "mv '" << dir_ << "/status.tmp' '" << dir_ << "/status'\n"
                                  << "exec sleep 2147483647\n";

  std::vector<std::string> args = {"-f",  conf, "new-session",        "-d", "-s",
                                   "zok", "-x", std::to_string(cols), "-y", std::to_string(rows)};
  for (const auto& e : env) {
    args.push_back("-e");
    args.push_back(e);
  }
  // tmux hands this single string to a shell, hence the quotes around the path.
  args.push_back("sh '" + dir_ + "/run.sh'");
  tmux(args);
}

// Starting tmux can throw, and an exception must not leave a destructor; the error_code overload
// likewise keeps a failed removal quiet.
TmuxSession::~TmuxSession() {
  try {
    tmux({"kill-server"});
  } catch (...) {
  }
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string TmuxSession::tmux(std::vector<std::string> args) {
  // These are options of tmux itself and must come before the subcommand. The socket name leads
  // each call to this session's server.
  args.insert(args.begin(), {"tmux", "-u", "-L", socket_});
  int status = 0;
  return run(args, status);
}

std::string TmuxSession::format(const std::string& fmt) {
  return trim_newline(tmux({"display-message", "-p", "-t", "zok", fmt}));
}

std::string TmuxSession::pane_title() { return format("#{pane_title}"); }

// The string is passed as one argument, so it names one key per call; several keys take several
// calls.
void TmuxSession::keys(const std::string& tmux_keys) { tmux({"send-keys", "-t", "zok", tmux_keys}); }

// With -l key names are not looked up: "Enter" types five letters.
void TmuxSession::text(const std::string& literal) { tmux({"send-keys", "-t", "zok", "-l", literal}); }

std::string TmuxSession::screen() { return trim_newline(tmux({"capture-pane", "-p", "-t", "zok"})); }

std::string TmuxSession::screen_escapes() { return trim_newline(tmux({"capture-pane", "-p", "-e", "-t", "zok"})); }

// Rows are joined by line feeds, so text that wraps onto a second row is not found as one piece.
bool TmuxSession::wait_for(const std::string& needle, double timeout_s) {
  return wait_until([&] { return screen().find(needle) != std::string::npos; }, timeout_s);
}

// The condition is tested before the deadline, so even a zero timeout tests it once. A slow
// condition can overrun the timeout, as it is not interrupted.
bool TmuxSession::wait_until(const std::function<bool()>& done, double timeout_s) {
  const auto deadline = Clock::now() + seconds(timeout_s);
  for (;;) {
    if (done()) return true;
    if (Clock::now() >= deadline) return false;
    pause_poll();
  }
}

void TmuxSession::settle(double quiet_s, double timeout_s) {
  const auto deadline = Clock::now() + seconds(timeout_s);
  std::string last = screen_escapes();
  auto quiet_since = Clock::now();
  while (Clock::now() < deadline) {
    pause_poll();
    // The cursor's place and visibility count as part of the screen. The first capture lacks them,
    // so the first poll normally registers as a change and the quiet time starts from there.
    std::string now = screen_escapes() + format("#{cursor_x},#{cursor_y},#{cursor_flag}");
    if (now != last) {
      last = now;
      quiet_since = Clock::now();
    } else if (Clock::now() - quiet_since >= seconds(quiet_s)) {
      return;
    }
  }
}

// Gives the first line without its line feed, or an empty string while the file is missing, which
// the callers take as "not yet".
std::string TmuxSession::read_file(const std::string& name) {
  std::ifstream in(dir_ + "/" + name);
  std::string text;
  std::getline(in, text);
  return text;
}

int TmuxSession::wait_exit(double timeout_s) {
  const auto deadline = Clock::now() + seconds(timeout_s);
  for (;;) {
    const std::string status = read_file("status");
    // The shell reports a program ended by a signal as 128 plus its number: SIGTERM, 15, gives
    // 143.
    if (!status.empty()) return std::atoi(status.c_str());
    // The wrapper itself killed.
    const std::string state = format("#{pane_dead} #{pane_dead_status}");
    // The state is "1 3" for a dead pane with status 3; skipping two characters leaves the status.
    if (state.rfind("1 ", 0) == 0) return std::atoi(state.c_str() + 2);
    if (Clock::now() >= deadline) return -1;
    pause_poll();
  }
}

int TmuxSession::pid(double timeout_s) {
  const auto deadline = Clock::now() + seconds(timeout_s);
  for (;;) {
    const std::string pid = read_file("pid");
    if (!pid.empty()) return std::atoi(pid.c_str());
    if (Clock::now() >= deadline) return -1;
    pause_poll();
  }
}

// -N keeps the blanks at the ends of the rows, whose colours count too.
StyledScreen TmuxSession::cells() {
  return parse_styled(trim_newline(tmux({"capture-pane", "-p", "-e", "-N", "-t", "zok"})), cols_);
}

void TmuxSession::resize(int cols, int rows) {
  // cells() fills rows to this width, so it has to follow the window.
  cols_ = cols;
  tmux({"resize-window", "-t", "zok", "-x", std::to_string(cols), "-y", std::to_string(rows)});
}

// Rows and columns count from 0, as tmux reports them.
int TmuxSession::cursor_row() { return std::atoi(format("#{cursor_y}").c_str()); }
int TmuxSession::cursor_col() { return std::atoi(format("#{cursor_x}").c_str()); }
bool TmuxSession::cursor_visible() { return format("#{cursor_flag}") == "1"; }
bool TmuxSession::alternate_screen() { return format("#{alternate_on}") == "1"; }

}  // namespace zok::test
