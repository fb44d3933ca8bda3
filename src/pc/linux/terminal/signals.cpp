#include "pc/linux/terminal/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <string_view>

namespace zok {

namespace {

// What the handlers need, filled in before they go in and kept until they are gone.
struct HandlerState {
  int tty = -1;
  int wake = -1;
  termios shell_modes{};
  std::string leave;  // written as it stands: no allocation in a handler
};
HandlerState state;
volatile sig_atomic_t shell_pid = 0;  // the shell item's, while it runs

// What the program tells on standard error at its end, in one of two buffers: the other one is
// filled, then made the one to tell, so that a handler never finds half a message.
constexpr std::size_t end_message_size = 1024;
char end_messages[2][end_message_size];
std::size_t end_message_lengths[2];
volatile sig_atomic_t end_message_told = 0;

// Only async-signal-safe calls from here to the end of the handlers.

// How long the end of the program waits for a terminal to take the restore: a terminal whose
// far end stopped reading (a stalled ssh connection, a pseudo-terminal nobody reads) must not
// keep the program from ending.
constexpr long output_time_ms = 500;

long now_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// Writes what `fd` takes until the deadline, never blocking in the write itself.
void write_until(int fd, std::string_view bytes, long deadline_ms) {
  const int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      const long left_ms = deadline_ms - now_ms();
      if (left_ms <= 0) break;
      pollfd out{fd, POLLOUT, 0};
      ::poll(&out, 1, static_cast<int>(left_ms));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::fcntl(fd, F_SETFL, flags);
}

// The restore is never stopped for being in the background: a job shell may take the terminal
// while the program still gives it back (Ctrl-Z stops a bash -c around the program at once),
// and SIGTTOU would stop the program halfway. The modes and the flow are set only while the
// terminal is the program's: otherwise its new holder has set its own.
void restore_terminal(long deadline_ms) {
  sigset_t ttou, saved;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  ::sigprocmask(SIG_BLOCK, &ttou, &saved);
  const bool ours = ::tcgetpgrp(state.tty) == ::getpgrp();
  // Output held by Ctrl-S would hold the restore, and so the end, until Ctrl-Q. Only a
  // stop of our own can be lifted (TCOON), so the terminal is stopped by us first.
  if (ours) {
    ::tcflow(state.tty, TCOOFF);
    ::tcflow(state.tty, TCOON);
  }
  write_until(state.tty, state.leave, deadline_ms);
  // At once, not after the output has drained: that could wait for ever. The bytes already
  // written went out under the program's modes.
  if (ours) ::tcsetattr(state.tty, TCSANOW, &state.shell_modes);
  ::sigprocmask(SIG_SETMASK, &saved, nullptr);
}

// How long the end waits for a shell it has hung up.
constexpr long shell_time_ms = 300;

void sleep_ms(long ms) {
  const timespec pause{0, ms * 1000000};
  ::nanosleep(&pause, nullptr);
}

void hang_up_shell() {
  const pid_t shell = shell_pid;
  if (shell <= 0) return;
  const pid_t foreground = ::tcgetpgrp(state.tty);
  for (pid_t group : {shell, foreground}) {
    if (group <= 0 || group == ::getpgrp()) continue;
    ::kill(-group, SIGHUP);
    ::kill(-group, SIGCONT);  // a stopped job takes its hang-up once it runs
  }
  ::kill(shell, SIGHUP);  // also when it has no group of its own
  for (const long deadline = now_ms() + shell_time_ms; now_ms() < deadline; sleep_ms(10))
    if (::waitpid(shell, nullptr, WNOHANG) != 0) break;
  // The terminal comes back to the program's group, as after the shell item.
  ::tcsetpgrp(state.tty, ::getpgrp());
}

void install(int sig, void (*handler)(int), int flags = 0);

// The terminal given back, then what the program has to say at its end.
void restore_and_tell() {
  const long deadline_ms = now_ms() + output_time_ms;
  restore_terminal(deadline_ms);
  const int told = end_message_told;
  write_until(STDERR_FILENO, std::string_view(end_messages[told], end_message_lengths[told]), deadline_ms);
}

[[noreturn]] void on_end(int sig) {
  hang_up_shell();
  restore_and_tell();
  ::_exit(128 + sig);
}

// The signal is blocked while its handler runs, so the one raised here is taken, with the
// default action, when the handler returns; a fault re-raises itself on return as well. A
// shell the program runs is hung up first, as at the other ends.
void on_fatal(int sig) {
  hang_up_shell();
  restore_and_tell();
  install(sig, SIG_DFL);
  ::raise(sig);
}

volatile sig_atomic_t continues = 0;  // SIGCONTs so far

void on_wake(int sig) {
  const int saved = errno;
  if (sig == SIGCONT) continues = continues + 1;
  const char what = sig == SIGWINCH ? 'w' : 'c';
  [[maybe_unused]] const ssize_t n = ::write(state.wake, &what, 1);
  errno = saved;
}

// Ctrl-Z: the terminal goes back to the shell and the process stops; once it runs again the
// panel is repainted. A process with no job-control shell above it (an orphaned process
// group) is not stopped at all: then the panel comes back at once. The job may be resumed
// (fg) before the process has stopped, when the job shell saw another process of the job stop
// first: then it does not stop. The stop is raised while SIGTSTP is blocked, so that a SIGCONT
// that comes after it takes it away, and one that came before is seen.
void on_stop(int) {
  const int saved = errno;
  const sig_atomic_t seen = continues;
  restore_terminal(now_ms() + output_time_ms);
  install(SIGTSTP, SIG_DFL);
  ::raise(SIGTSTP);
  if (continues != seen) install(SIGTSTP, SIG_IGN);  // resumed already: the stop is dropped
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  install(SIGTSTP, on_stop);
  on_wake(SIGCONT);
  errno = saved;
}

// The signals that end the program, crash it or stop it, with their handlers. A crash may
// come from a stack overflow: its handler runs on a stack of its own.
struct Handled {
  int sig;
  void (*handler)(int);
  int flags;
};
constexpr Handled handled[] = {
    {SIGINT, on_end, 0},
    {SIGQUIT, on_end, 0},
    {SIGTERM, on_end, 0},
    {SIGHUP, on_end, 0},
    {SIGTSTP, on_stop, 0},
    {SIGWINCH, on_wake, 0},
    {SIGCONT, on_wake, 0},
    {SIGABRT, on_fatal, SA_ONSTACK},
    {SIGSEGV, on_fatal, SA_ONSTACK},
    {SIGBUS, on_fatal, SA_ONSTACK},
    {SIGFPE, on_fatal, SA_ONSTACK},
    {SIGILL, on_fatal, SA_ONSTACK},
};
bool ours[std::size(handled)];

alignas(16) char crash_stack[64 * 1024];

void install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  // While one ending signal is handled, another waits: the restore is written once.
  if (handler == on_end || handler == on_fatal)
    for (int end : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) sigaddset(&sa.sa_mask, end);
  sa.sa_flags = SA_RESTART | flags;
  ::sigaction(sig, &sa, nullptr);
}

bool ignored(int sig) {
  struct sigaction old {};
  ::sigaction(sig, nullptr, &old);
  return old.sa_handler == SIG_IGN;
}

}  // namespace

void install_signal_handlers(int tty, int wake, const termios& shell_modes, std::string leave) {
  state.tty = tty;
  state.wake = wake;
  state.shell_modes = shell_modes;
  state.leave = std::move(leave);
  stack_t stack{};
  stack.ss_sp = crash_stack;
  stack.ss_size = sizeof crash_stack;
  ::sigaltstack(&stack, nullptr);
  for (std::size_t i = 0; i < std::size(handled); ++i) {
    ours[i] = !ignored(handled[i].sig);
    if (ours[i]) install(handled[i].sig, handled[i].handler, handled[i].flags);
  }
}

void remove_signal_handlers() {
  for (std::size_t i = 0; i < std::size(handled); ++i)
    if (ours[i]) install(handled[i].sig, SIG_DFL);
}

void set_end_message(std::string_view text) {
  const int next = 1 - end_message_told;
  text = text.substr(0, end_message_size);
  text.copy(end_messages[next], text.size());
  end_message_lengths[next] = text.size();
  end_message_told = next;
}

void shell_started(pid_t shell) { shell_pid = shell; }

void shell_ended() { shell_pid = 0; }

void end_as_hang_up() {
  // The hang-up's own SIGHUP may come meanwhile: blocked, so that the end is told once.
  sigset_t ending;
  sigemptyset(&ending);
  for (int end : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) sigaddset(&ending, end);
  ::sigprocmask(SIG_BLOCK, &ending, nullptr);
  on_end(SIGHUP);
}

}  // namespace zok
