#include "pc/linux/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/linux/sys/trace.h"
#include "pc/linux/sys/write_all.h"
#include "pc/linux/terminal/key_decoder.h"
#include "pc/linux/terminal/output_line.h"
#include "pc/linux/terminal/renderer.h"
#include "pc/linux/terminal/screen_view.h"
#include "pc/linux/terminal/shown_setting.h"
#include "pc/linux/terminal/signals.h"
#include "pc/linux/terminal/terminal_title.h"
#include "pc/linux/terminal/title_capabilities.h"
#include "pc/linux/terminal/word_wrap.h"

namespace zok {

namespace {

// The row counts of the PC's text modes; any other terminal height has the 25-row screen,
// of which a 24-row terminal shows 24 (screen_view.h).
constexpr int text_mode_rows[] = {25, 43, 50, 60};
constexpr int screen_cols = 80;
// How long the terminal has to answer the renderer's question; a link slower than this costs
// the repeats, nothing more.
constexpr auto answer_bound = std::chrono::seconds(1);

class TtyTerminal final : public Terminal {
 public:
  TtyTerminal(int tty, std::FILE* file, std::unique_ptr<Renderer> renderer, const int wake[2],
              TitleCapabilities title_caps, TitleStrings title, KeyDecoder::Time escape_delay)
      : tty_(tty),
        file_(file),
        renderer_(std::move(renderer)),
        wake_read_(wake[0]),
        wake_write_(wake[1]),
        title_caps_(std::move(title_caps)),
        title_(std::move(title)),
        video_(video_rows(), screen_cols, renderer_->colour()),
        decoder_(escape_delay),
        line_(tty) {
    write(title_.show);
  }
  ~TtyTerminal() override;

  Video& video() override { return video_; }
  void present() override;
  void lend(bool text) override;
  std::optional<std::uint16_t> key_wait() override;
  void key_discard() override;
  void shell_mode() override;
  void program_mode() override;
  void title(std::string_view text) override {
    title_ = title_strings(text, title_caps_);
    write(title_.change);
  }
  short wait(int fd, short events, Clock::time_point deadline) override;

 private:
  // Every write to the terminal but the renderer's frames, traced.
  void write(std::string_view bytes) {
    trace("to terminal", bytes);
    write_all(tty_, bytes);
  }
  void update_size();
  int video_rows() {
    update_size();
    for (int rows : text_mode_rows)
      if (renderer_->rows() == rows) return rows;
    return 25;
  }
  bool too_small() const { return renderer_->rows() < rows_needed(video_.rows()) || renderer_->cols() < video_.cols(); }
  void take_wakes();
  void show(std::size_t most = std::numeric_limits<std::size_t>::max());
  short pump(int fd, short events, std::optional<Clock::time_point> until);
  void read_keys(Clock::time_point now);
  void expire_keys(KeyDecoder::Time now);
  void take_decoded();
  void forget_typed(std::uint64_t until);
  // The first n keys of the buffer, or every key, with their bytes.
  void drop_keys(std::size_t n);
  void drop_all_keys();
  void read_typed_ahead();
  void give_to_shell();
  void take_owed_answer();
  void note_question(Clock::time_point now);

  int tty_;
  std::FILE* file_;  // on tty_, for the renderer
  std::unique_ptr<Renderer> renderer_;
  int wake_read_, wake_write_;
  TitleCapabilities title_caps_;
  TitleStrings title_;  // shown while the program holds the terminal
  Video video_;
  KeyDecoder decoder_;
  std::vector<std::uint16_t> decoded_;  // what one read gave, on its way to the buffer
  std::deque<std::uint16_t> keys_;      // the keyboard buffer
  std::deque<std::uint64_t> key_ends_;  // where each key's bytes end among those typed
  // The bytes typed since the last key taken (typed_from_ counts the bytes before them), and
  // the terminal's answers among them.
  std::string typed_;
  std::uint64_t typed_from_ = 0;
  std::vector<KeyDecoder::Span> answers_;
  // Since the screen was last lent and no key was taken: how many keys of the buffer were
  // typed before it, and whether bytes have come since.
  struct Lent {
    std::size_t keys;
    bool fed;
  };
  std::optional<Lent> lent_;
  bool gone_ = false;  // the terminal has hung up: no key comes any more
  bool notice_shown_ = false;
  OutputLine line_;
  // A frame held back until then, while the line carried the ones before it.
  std::optional<Clock::time_point> owed_;
  std::optional<Clock::time_point> answer_due_;  // of the renderer's open question
};

TtyTerminal::~TtyTerminal() {
  take_owed_answer();
  remove_signal_handlers();
  write(title_.give_back);
  renderer_.reset();
  std::fclose(file_);
  ::close(wake_read_);
  ::close(wake_write_);
}

void TtyTerminal::update_size() {
  winsize ws{};
  if (::ioctl(tty_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) renderer_->resize(ws.ws_row, ws.ws_col);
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
    write(renderer_->enter_string() + title_.show);
  }
  if (resized || continued) update_size();
}

// A frame waits while the line still carries the frames before it: what the screen shows
// meanwhile is written in one frame once the line is free (a wait wakes for it), and the frames
// between, which would have reached the screen only to be drawn over, are never written. On a
// slow line a frame goes out a slice at a time, each once the line has carried the last: a
// key that comes meanwhile changes what the rest of it draws.
void TtyTerminal::present() {
  take_wakes();
  owed_ = line_.busy_until();
  if (!owed_) show(line_.slice());
}

// The frame now, whatever the line holds: all of it, or its next `most` bytes.
void TtyTerminal::show(std::size_t most) {
  owed_.reset();
  if (too_small()) {
    if (!notice_shown_) {
      const std::string size = std::to_string(video_.cols()) + "x" + std::to_string(rows_needed(video_.rows()));
      // Keys wait meanwhile, so the notice tells the one way out that still works.
      renderer_->notice(
          wrap_words("ZOK-Printer needs a window of at least " + size + ": please make it larger. Ctrl-C quits.",
                     renderer_->cols()));
      line_.sent(renderer_->bytes_written());
      notice_shown_ = true;
    }
    return;
  }
  notice_shown_ = false;
  const bool whole = renderer_->paint(video_, first_shown_row(video_, renderer_->rows()), most);
  line_.sent(renderer_->bytes_written());
  if (!whole) owed_ = line_.busy_until().value_or(Clock::now());
  note_question(Clock::now());
}

// A question the renderer asked is given its bound; one not answered by then is read as
// "not repeated", and the screen drawn again.
void TtyTerminal::note_question(Clock::time_point now) {
  if (!renderer_->question_open()) {
    answer_due_.reset();
  } else if (!answer_due_) {
    answer_due_ = now + answer_bound;
  } else if (now >= *answer_due_) {
    answer_due_.reset();
    if (renderer_->cursor_unanswered()) present();
  }
}

KeyDecoder::Time decoder_time(Waiter::Clock::time_point t) { return t.time_since_epoch(); }

// Reads what the terminal has sent, which arrived at `now`, into the keyboard buffer; notes
// when it has gone (hung up) and can send no more.
void TtyTerminal::read_keys(Clock::time_point now) {
  char buf[256];
  const ssize_t n = ::read(tty_, buf, sizeof buf);
  if (n > 0) {
    trace("from terminal", std::string_view(buf, static_cast<std::size_t>(n)));
    decoded_.clear();
    if (lent_) lent_->fed = true;
    typed_.append(buf, static_cast<std::size_t>(n));
    decoder_.feed(std::string_view(buf, static_cast<std::size_t>(n)), decoder_time(now), decoded_);
    take_decoded();
    // The answer to the renderer's question may show the screen wrong: drawn again at once.
    if (const auto report = decoder_.take_report(); report && renderer_->cursor_reported(*report)) present();
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    gone_ = true;
  }
}

// What the decoder holds and is due by `now`, into the keyboard buffer.
void TtyTerminal::expire_keys(KeyDecoder::Time now) {
  decoded_.clear();
  decoder_.expire(now, decoded_);
  take_decoded();
}

// The keys the decoder gave, into the keyboard buffer with where their bytes end, and the
// answers among the bytes typed.
void TtyTerminal::take_decoded() {
  keys_.insert(keys_.end(), decoded_.begin(), decoded_.end());
  const std::vector<std::uint64_t> ends = decoder_.take_ends();
  key_ends_.insert(key_ends_.end(), ends.begin(), ends.end());
  for (const KeyDecoder::Span& answer : decoder_.take_answers()) answers_.push_back(answer);
}

// The bytes typed up to `until` are no one's any more: their keys have been taken or dropped.
void TtyTerminal::forget_typed(std::uint64_t until) {
  const std::uint64_t n = std::min<std::uint64_t>(until - std::min(until, typed_from_), typed_.size());
  typed_.erase(0, n);
  typed_from_ += n;
  std::erase_if(answers_, [&](const KeyDecoder::Span& a) { return a.to <= typed_from_; });
}

void TtyTerminal::drop_keys(std::size_t n) {
  n = std::min(n, keys_.size());
  if (n == 0) return;
  forget_typed(key_ends_[n - 1]);
  keys_.erase(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(n));
  key_ends_.erase(key_ends_.begin(), key_ends_.begin() + static_cast<std::ptrdiff_t>(n));
}

void TtyTerminal::drop_all_keys() {
  keys_.clear();
  key_ends_.clear();
  decoder_.clear();
  forget_typed(typed_from_ + typed_.size());
}

// One wait of the program's: until the terminal sends bytes, a signal wakes the program,
// `fd` (if not -1) is ready for `events`, `until` passes, what the decoder holds is due, or the
// line is free for the frame held back. Returns fd's poll events.
short TtyTerminal::pump(int fd, short events, std::optional<Clock::time_point> until) {
  std::optional<Clock::time_point> wake = until;
  if (const auto due = decoder_.deadline()) {
    const Clock::time_point at(*due);
    if (!wake || at < *wake) wake = at;
  }
  if (owed_ && (!wake || *owed_ < *wake)) wake = owed_;
  if (answer_due_ && (!wake || *answer_due_ < *wake)) wake = answer_due_;
  timespec timeout{};
  if (wake) {
    const auto left = std::max(*wake - Clock::now(), Clock::duration::zero());
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(left);
    timeout = {static_cast<time_t>(s.count()), static_cast<long>((left - s).count())};
  }
  pollfd fds[3] = {{wake_read_, POLLIN, 0}, {gone_ ? -1 : tty_, POLLIN, 0}, {fd, events, 0}};
  const Clock::time_point entered = Clock::now();
  const int ready = ::ppoll(fds, 3, wake ? &timeout : nullptr, nullptr);
  if (ready < 0) {
    if (errno != EINTR) gone_ = true;
    return 0;
  }
  const Clock::time_point now = Clock::now();
  if (fds[1].revents) {
    // The bytes came at some moment of the wait. A program that wakes late (a loaded machine)
    // must not split a key whose ESC came before: bytes found waiting past a deadline that
    // was still ahead when the wait began count as come at its beginning.
    const auto due = decoder_.deadline();
    const bool late = due && *due <= decoder_time(now) && *due > decoder_time(entered);
    read_keys(late ? entered : now);
  }
  expire_keys(decoder_time(now));
  if (fds[0].revents || (owed_ && now >= *owed_)) present();
  if (answer_due_) note_question(now);
  return fds[2].revents;
}

short TtyTerminal::wait(int fd, short events, Clock::time_point deadline) {
  while (Clock::now() < deadline) {
    if (const short revents = pump(fd, events, deadline)) return revents;
  }
  return 0;
}

// Keys already typed are acted on before the screen is shown: the frames between them would
// be drawn over at once.
std::optional<std::uint16_t> TtyTerminal::key_wait() {
  lent_.reset();
  if (keys_.empty()) read_typed_ahead();
  if (keys_.empty() || too_small()) present();
  while (!gone_ && (keys_.empty() || too_small())) pump(-1, 0, std::nullopt);
  if (gone_) return std::nullopt;
  const std::uint16_t code = keys_.front();
  drop_keys(1);
  return code;
}

// What the terminal holds unread, into the keyboard buffer.
void TtyTerminal::read_typed_ahead() {
  pollfd fd{tty_, POLLIN, 0};
  while (!gone_ && ::poll(&fd, 1, 0) > 0) read_keys(Clock::now());
}

// The keys typed before the screen showed what it shows: those typed before the last lend when
// one came since the last key, else every key typed so far. A key typed once the user could
// see the screen (the error box) stays, however late the program comes here after its bell.
void TtyTerminal::key_discard() {
  if (!lent_) {
    read_typed_ahead();
    drop_all_keys();
    return;
  }
  if (lent_->fed)
    drop_keys(lent_->keys);
  else
    drop_all_keys();
  lent_.reset();
}

bool acted_on_by_terminal(const termios& modes, std::uint8_t ch) {
  for (int special : {VINTR, VQUIT, VSUSP, VSTOP, VSTART})
    if (modes.c_cc[special] == ch) return true;
  return false;
}

// The keys typed ahead of the shell belong to it, as on the PC, where the shell read the
// same keyboard buffer: the bytes the terminal sent after the key that started the shell go
// back into the terminal's input as they came, once the terminal is in its normal mode, so
// that the line discipline edits and echoes them as it does keys typed then. The answers to
// the renderer's question among them are no one's typing, and a byte that the terminal
// itself acts on (a signal, a stop of its output) is not typed for it. Where the kernel
// refuses (Linux since 6.2 without legacy TIOCSTI), the rest are dropped: the panel never
// acts on them after the shell.
// An answer the terminal still owes to the renderer's question would land in the input of
// whoever reads the terminal next: it is waited for, a moment at most, the keys typed
// meanwhile kept.
void TtyTerminal::take_owed_answer() {
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(300);
  while (!gone_ && renderer_->question_open() && Clock::now() < until) pump(-1, 0, until);
}

void TtyTerminal::give_to_shell() {
  take_owed_answer();
  termios modes{};
  ::tcgetattr(tty_, &modes);
  std::string typed;
  for (std::size_t i = 0; i < typed_.size(); ++i) {
    const std::uint64_t at = typed_from_ + i;
    const bool answer = std::any_of(answers_.begin(), answers_.end(),
                                    [&](const KeyDecoder::Span& a) { return at >= a.from && at < a.to; });
    if (!answer && !acted_on_by_terminal(modes, static_cast<std::uint8_t>(typed_[i]))) typed += typed_[i];
  }
  drop_all_keys();
  for (char c : typed) {
    if (::ioctl(tty_, TIOCSTI, &c) != 0) return;
  }
}

// Another writer's text follows at once: the screen goes out first, however busy the line.
void TtyTerminal::lend(bool text) {
  if (text) renderer_->lend_corner();
  take_wakes();
  // What was typed before the screen shows is told apart from what comes after (key_discard).
  read_typed_ahead();
  lent_ = Lent{keys_.size(), false};
  show();
  renderer_->lend_colours(video_.at(video_.cursor_row(), video_.cursor_col()));
  line_.sent(renderer_->bytes_written());
}

void TtyTerminal::shell_mode() {
  renderer_->lend_corner();
  take_wakes();
  show();
  read_typed_ahead();
  // What the decoder holds counts as it stands: nothing more comes for the panel.
  expire_keys(KeyDecoder::Time::max());
  renderer_->shell_mode();
  renderer_->lend_colours(video_.at(video_.cursor_row(), video_.cursor_col()));
  // The banner went out in the panel's modes, where a line feed does not return the carriage
  // (they turn ONLCR off): the shell starts at column 0, and so does the terminal's echo of
  // the keys typed ahead, which comes as they are handed on.
  write("\r");
  give_to_shell();
}

void TtyTerminal::program_mode() {
  // What the shell left unread (typed for it, or typed ahead of it) is thrown away with it:
  // the panel acts only on keys typed once it is back.
  ::tcflush(tty_, TCIFLUSH);
  drop_all_keys();
  // A full-screen program in the shell (less, vim, man) leaves the alternate screen when it
  // ends: the panel takes it back, as after a stop. Left first, whichever screen is up, so
  // that a terminal that saves one cursor for both screens keeps the one from the start.
  write(renderer_->leave_string() + renderer_->enter_string());
  renderer_->program_mode();
  line_.read_speed();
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
    error =
        "the terminal is not this program's controlling terminal, and the program cannot start a session to make "
        "it so: start zokprint from the terminal's own shell";
  } else if (reason == EPERM) {
    error =
        "the terminal is another session's controlling terminal, so Ctrl-C could not reach the panel: start "
        "zokprint from that terminal's own shell, without setsid";
  } else {
    error = std::string("the terminal cannot become this program's controlling terminal: ") + std::strerror(reason);
  }
  return -1;
}

// ESCDELAY, the milliseconds that a lone ESC waits to be the Esc key, as curses programs read
// it. A value that is no such number is told, and the usual delay stands.
KeyDecoder::Time escape_delay() {
  constexpr long longest_ms = 10000;
  const char* setting = std::getenv("ESCDELAY");
  if (setting == nullptr || *setting == '\0') return KeyDecoder::default_escape_delay;
  char* end = nullptr;
  errno = 0;
  const long ms = std::strtol(setting, &end, 10);
  if (*end == '\0' && errno == 0 && ms >= 0 && ms <= longest_ms && std::isdigit(static_cast<unsigned char>(*setting)))
    return std::chrono::milliseconds(ms);
  const auto usual = std::chrono::duration_cast<std::chrono::milliseconds>(KeyDecoder::default_escape_delay);
  std::fprintf(stderr, "zokprint: ESCDELAY=%s is not a number of milliseconds from 0 to %ld: Esc waits %lld ms\n",
               shown_setting(setting).c_str(), longest_ms, static_cast<long long>(usual.count()));
  return KeyDecoder::default_escape_delay;
}

}  // namespace

std::unique_ptr<Terminal> Terminal::open(std::string_view title, std::string& error) {
  // The glyphs go out in the user's character set.
  std::setlocale(LC_CTYPE, "");
  const int tty = open_controlling_terminal(error);
  if (tty < 0) return nullptr;
  termios shell_modes{};
  ::tcgetattr(tty, &shell_modes);

  // The renderer writes through it and reads nothing: the keys are read from `tty` directly.
  std::FILE* file = ::fdopen(tty, "r+");
  int wake[2];
  if (!file || ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = std::string("cannot set up the terminal: ") + std::strerror(errno);
    if (file)
      std::fclose(file);
    else
      ::close(tty);
    return nullptr;
  }
  // NO_COLOR counts when it is set and not empty (no-color.org).
  const char* no_color = std::getenv("NO_COLOR");
  TitleCapabilities title_caps = title_capabilities(std::getenv("TERM"));
  TitleStrings shown_title = title_strings(title, title_caps);
  // Inside tmux or GNU screen the terminal is theirs, whatever TERM says.
  const Repeats repeats = std::getenv("STY") ? Repeats::none : std::getenv("TMUX") ? Repeats::ascii : Repeats::all;
  // COLORTERM tells of direct colour where the terminal type cannot (no entry says it for
  // most terminals that have it).
  const char* colorterm = std::getenv("COLORTERM");
  const bool direct = colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
  auto renderer =
      Renderer::open(file, std::getenv("TERM"), no_color == nullptr || *no_color == '\0', direct, repeats, error);
  if (!renderer) {
    std::fclose(file);
    ::close(wake[0]);
    ::close(wake[1]);
    return nullptr;
  }
  // The user's title comes back on every way out, a stop included.
  std::string leave = shown_title.give_back + renderer->leave_string();
  auto terminal = std::make_unique<TtyTerminal>(tty, file, std::move(renderer), wake, std::move(title_caps),
                                                std::move(shown_title), escape_delay());
  // Once the renderer holds the terminal: the handlers give it back with its leave string.
  install_signal_handlers(tty, wake[1], shell_modes, std::move(leave));
  return terminal;
}

}  // namespace zok
