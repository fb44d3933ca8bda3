#include "pc/linux/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string_view>

#include "pc/linux/pure/key_decoder.h"
#include "pc/linux/pure/screen_view.h"
#include "pc/linux/pure/word_wrap.h"
#include "pc/linux/terminal/renderer.h"
#include "pc/linux/terminal/signals.h"

namespace zok {

namespace {

// How long an ESC waits for the rest of a sequence before it counts as the Esc key: long
// enough for the bytes of one key to arrive together, even over ssh, short enough that Esc
// answers at once.
constexpr int escape_delay_ms = 25;

// The row counts of the PC's text modes; any other terminal height has the 25-row screen,
// of which a 24-row terminal shows 24 (screen_view.h).
constexpr int text_mode_rows[] = {25, 43, 50, 60};
constexpr int screen_cols = 80;

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

class TtyTerminal final : public Terminal {
 public:
  TtyTerminal(int tty, std::FILE* file, std::unique_ptr<Renderer> renderer, const int wake[2])
      : tty_(tty), file_(file), renderer_(std::move(renderer)), wake_read_(wake[0]), wake_write_(wake[1]),
        video_(video_rows(), screen_cols, renderer_->colour()) {}
  ~TtyTerminal() override;

  Video& video() override { return video_; }
  void present() override;
  void lend() override;
  std::optional<std::uint16_t> key_wait() override;
  void key_discard() override;
  void shell_mode() override;
  void program_mode() override;

 private:
  void update_size();
  int video_rows() {
    update_size();
    for (int rows : text_mode_rows)
      if (renderer_->rows() == rows) return rows;
    return 25;
  }
  bool too_small() const {
    return renderer_->rows() < rows_needed(video_.rows()) || renderer_->cols() < video_.cols();
  }
  void take_wakes();
  bool read_keys(std::vector<std::uint16_t>& keys);

  int tty_;
  std::FILE* file_;  // on tty_, for curses
  std::unique_ptr<Renderer> renderer_;
  int wake_read_, wake_write_;
  Video video_;
  KeyDecoder decoder_;
  std::deque<std::uint16_t> keys_;
  bool notice_shown_ = false;
};

TtyTerminal::~TtyTerminal() {
  remove_signal_handlers();
  renderer_.reset();
  std::fclose(file_);
  ::close(wake_read_);
  ::close(wake_write_);
}

void TtyTerminal::update_size() {
  winsize ws{};
  if (::ioctl(tty_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    renderer_->resize(ws.ws_row, ws.ws_col);
  notice_shown_ = false;
}

// The signals that came since the last look: a resize, or a return from a stop.
void TtyTerminal::take_wakes() {
  bool resized = false;
  bool continued = false;
  char buf[64];
  ssize_t n;
  while ((n = ::read(wake_read_, buf, sizeof buf)) > 0) {
    for (ssize_t i = 0; i < n; ++i) (buf[i] == 'w' ? resized : continued) = true;
  }
  if (continued) {
    renderer_->program_mode();
    write_all(tty_, renderer_->enter_string());
  }
  if (resized || continued) update_size();
}

void TtyTerminal::present() {
  take_wakes();
  if (too_small()) {
    if (!notice_shown_) {
      const std::string size = std::to_string(video_.cols()) + "x" + std::to_string(rows_needed(video_.rows()));
      // Keys wait unread meanwhile, so the notice tells the one way out that still works.
      renderer_->notice(wrap_words(
          "ZOK-Printer needs a window of at least " + size + ": please make it larger. Ctrl-C quits.",
          renderer_->cols()));
      notice_shown_ = true;
    }
    return;
  }
  notice_shown_ = false;
  renderer_->paint(video_, first_shown_row(video_, renderer_->rows()));
}

// Reads what the terminal has sent; false when it has gone (hung up) and can send no more.
bool TtyTerminal::read_keys(std::vector<std::uint16_t>& keys) {
  char buf[256];
  const ssize_t n = ::read(tty_, buf, sizeof buf);
  if (n > 0) decoder_.feed(std::string_view(buf, static_cast<std::size_t>(n)), keys);
  return n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN));
}

std::optional<std::uint16_t> TtyTerminal::key_wait() {
  present();
  std::vector<std::uint16_t> keys;
  while (keys_.empty()) {
    // While the notice stands, keys stay unread in the terminal.
    const bool reading = !too_small();
    pollfd fds[2] = {{wake_read_, POLLIN, 0}, {tty_, POLLIN, 0}};
    const int timeout_ms = reading && decoder_.pending() ? escape_delay_ms : -1;
    const int ready = ::poll(fds, reading ? 2 : 1, timeout_ms);
    keys.clear();
    if (ready < 0) {
      if (errno != EINTR) return std::nullopt;
      continue;
    }
    if (ready == 0) decoder_.expire(keys);
    if (fds[0].revents) present();
    if (reading && fds[1].revents && !read_keys(keys)) return std::nullopt;
    keys_.insert(keys_.end(), keys.begin(), keys.end());
  }
  const std::uint16_t code = keys_.front();
  keys_.pop_front();
  return code;
}

void TtyTerminal::key_discard() {
  std::vector<std::uint16_t> keys;
  pollfd fd{tty_, POLLIN, 0};
  // A terminal that has gone is found again by the next key wait.
  while (::poll(&fd, 1, 0) > 0 && read_keys(keys)) {
  }
  keys_.clear();
  decoder_.clear();
}

void TtyTerminal::lend() {
  present();
  renderer_->lend_colours(video_.at(video_.cursor_row(), video_.cursor_col()));
}

void TtyTerminal::shell_mode() {
  present();
  renderer_->shell_mode();
  renderer_->lend_colours(video_.at(video_.cursor_row(), video_.cursor_col()));
}

void TtyTerminal::program_mode() {
  // A full-screen program in the shell (less, vim, man) leaves the alternate screen when it
  // ends: the panel takes it back, as after a stop. Left first, whichever screen is up, so
  // that a terminal that saves one cursor for both screens keeps the one from the start.
  write_all(tty_, renderer_->leave_string() + renderer_->enter_string());
  renderer_->program_mode();
  update_size();
  present();
}

// The controlling terminal. Without one (started with setsid), the terminal on standard
// input becomes it where no other session holds it: only a controlling terminal sends the
// panel Ctrl-C and Ctrl-Z, and keeps a shell that reads it off the screen while the panel
// runs. -1 with the reason otherwise.
int open_controlling_terminal(std::string& error) {
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty >= 0) return tty;
  const char* name = ::isatty(STDIN_FILENO) ? ::ttyname(STDIN_FILENO) : nullptr;
  const int input = name ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  if (input < 0) {
    error = "no terminal: standard input is not a terminal and /dev/tty cannot be opened";
    return -1;
  }
  // A session of its own first, unless the program leads one already; a process group's
  // leader cannot start one, and then the terminal cannot become its own either.
  if (::getsid(0) != ::getpid()) ::setsid();
  if (::ioctl(input, TIOCSCTTY, 0) == 0) return input;
  const int reason = errno;
  ::close(input);
  if (::getsid(0) != ::getpid()) {
    error = "the terminal is not this program's controlling terminal, and the program cannot start a session to make "
            "it so: start zokprint from the terminal's own shell";
  } else if (reason == EPERM) {
    error = "the terminal is another session's controlling terminal, so Ctrl-C could not reach the panel: start "
            "zokprint from that terminal's own shell, without setsid";
  } else {
    error = std::string("the terminal cannot become this program's controlling terminal: ") + std::strerror(reason);
  }
  return -1;
}

}  // namespace

std::unique_ptr<Terminal> Terminal::open(std::string& error) {
  // The glyphs go out in the user's character set.
  std::setlocale(LC_CTYPE, "");
  const int tty = open_controlling_terminal(error);
  if (tty < 0) return nullptr;
  termios shell_modes{};
  ::tcgetattr(tty, &shell_modes);

  // Curses writes through it and reads nothing: the keys are read from `tty` directly.
  std::FILE* file = ::fdopen(tty, "r+");
  int wake[2];
  if (!file || ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = std::string("cannot set up the terminal: ") + std::strerror(errno);
    if (file) std::fclose(file);
    else ::close(tty);
    return nullptr;
  }
  auto renderer = Renderer::open(file, file, std::getenv("TERM"), std::getenv("NO_COLOR") == nullptr, error);
  if (!renderer) {
    std::fclose(file);
    ::close(wake[0]);
    ::close(wake[1]);
    return nullptr;
  }
  std::string leave = renderer->leave_string();
  auto terminal = std::make_unique<TtyTerminal>(tty, file, std::move(renderer), wake);
  // After curses has started: its own handlers call endwin, which no handler may call.
  install_signal_handlers(tty, wake[1], shell_modes, std::move(leave));
  return terminal;
}

}  // namespace zok
