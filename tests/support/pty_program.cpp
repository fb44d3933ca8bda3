/*
 * Runs a program on a pseudo-terminal and drives it without any background reader. Output is taken
 * from the terminal only inside the calls that wait or type, which go through read_some; it stores
 * each chunk in output_ and chunks_ and passes it to on_output. The master end carries the bytes,
 * while the slave end stays open here for questions about modes and unread input. reap stores the
 * exit status in exit_ once, and the destructor kills and collects a program that has not been
 * reaped.
 */
#include "support/pty_program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace zok::test {

namespace {
// A moment already past gives 0, because poll takes a negative timeout as waiting for ever. Part
// of a millisecond is cut off.
int ms_until(Clock::time_point t) {
  const auto left = std::chrono::duration_cast<milliseconds>(t - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// The B constants are codes that need not equal the number of bauds, so each speed needs a case
// here; any other throws.
speed_t speed_of(int baud) {
  switch (baud) {
    case 9600: return B9600;
  }
  throw std::runtime_error("no serial line speed of " + std::to_string(baud) + " baud here");
}
}  // namespace

PtyProgram::PtyProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env, int rows, int cols,
                       std::optional<std::pair<uid_t, gid_t>> user, bool controlling, int baud)
    : baud_(baud) {
  // The environment is made before the fork: the child only execs.
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // Keyed by name with the whole entry as value, so a later change replaces an entry instead of
    // adding a second one.
    vars[entry.substr(0, entry.find('='))] = entry;
  }
  // The program's terminal is this pseudo-terminal, not the tmux or screen the tests may run in.
  vars.erase("TMUX");
  vars.erase("STY");
  // Applied in order, so the last change to a name wins. "NAME=" leaves the variable set but
  // empty; only a bare "NAME" removes it.
  for (const std::string& change : env) {
    const auto eq = change.find('=');
    if (eq == std::string::npos)
      vars.erase(change);
    else
      vars[change.substr(0, eq)] = change;
  }
  // envp and argp point into the strings of vars and args, which must stay alive and unchanged
  // until the exec.
  std::vector<char*> envp;
  for (auto& [name, entry] : vars) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);

  winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
  if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  ::fcntl(master_, F_SETFL, O_NONBLOCK);
  // The speed is set before modes_at_start_ is taken, so a later comparison of modes does not show
  // it as the program's change.
  if (baud_ != 0) {
    termios line{};
    ::tcgetattr(slave_, &line);
    ::cfsetspeed(&line, speed_of(baud_));
    ::tcsetattr(slave_, TCSANOW, &line);
  }
  ::tcgetattr(slave_, &modes_at_start_);
  // Taken before the fork, so that no output can be dated earlier than the start.
  started_ = Clock::now();
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid_ == 0) {
    ::setsid();
    // Only a session leader without a controlling terminal can take one, so setsid has to come
    // first.
    if (controlling) ::ioctl(slave_, TIOCSCTTY, 0);
    // Copies made by dup2 do not inherit close-on-exec: the program keeps these three and loses
    // the other descriptors of the pair.
    for (int fd = 0; fd < 3; ++fd) ::dup2(slave_, fd);
    // The order matters: ownership, groups and group id need root's rights, which setuid gives up.
    // A failure here ends the child with 126, a failed exec with 127, and both reach wait_exit as
    // ordinary exit statuses.
    if (user && ::geteuid() == 0) {
      if (::fchown(STDIN_FILENO, user->first, user->second) != 0 || ::setgroups(0, nullptr) != 0 ||
          ::setgid(user->second) != 0 || ::setuid(user->first) != 0)
        ::_exit(126);
    }
    ::execvpe(argp[0], argp.data(), envp.data());
    ::_exit(127);
  }
}

PtyProgram::~PtyProgram() {
  // Once reaped, the process id may belong to another process, so it must not be signalled.
  // SIGKILL cannot be caught, which lets the blocking reap return.
  if (!exit_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    reap(0);
  }
  if (master_ >= 0) ::close(master_);
  ::close(slave_);
}

// Takes one chunk, waiting at most timeout_ms for its first byte, and returns whether it got any.
// Without a serial speed the chunk is what can be read now, up to about the buffer's size; at 9600
// baud it is a single byte.
bool PtyProgram::read_some(int timeout_ms) {
  if (master_ < 0 || stalled_) {
    // The time is still spent, so that callers looping until a deadline do not spin.
    if (timeout_ms > 0) ::poll(nullptr, 0, timeout_ms);
    return false;
  }
  pollfd fd{master_, POLLIN, 0};
  // When the bytes came: as the wait for them ends, or, over a serial line, for bytes already
  // there, after the last look that found none.
  Clock::time_point came;
  if (baud_ != 0 && ::poll(&fd, 1, 0) > 0) {
    came = std::max(looked_empty_, line_free_);
  } else {
    const bool ready = ::poll(&fd, 1, timeout_ms) > 0;
    came = Clock::now();
    if (!ready) {
      looked_empty_ = came;
      return false;
    }
  }
  Chunk chunk{Clock::now(), {}};
  char buf[65536];
  // Over a serial line, what it carries in about a millisecond at a time, each piece at the
  // moment the line has carried it: on time even where we are late to read it.
  const std::size_t most = baud_ != 0 ? static_cast<std::size_t>(std::max(1, baud_ / 10000)) : sizeof buf;
  ssize_t n;
  while (chunk.bytes.size() < most && (n = ::read(master_, buf, std::min(sizeof buf, most - chunk.bytes.size()))) > 0)
    chunk.bytes.append(buf, static_cast<std::size_t>(n));
  if (chunk.bytes.empty()) return false;
  if (baud_ != 0) {
    const std::chrono::duration<double> takes(static_cast<double>(chunk.bytes.size()) * 10 / baud_);
    // A piece starts when the line is free or when it came, whichever is later. At 9600 baud a
    // byte takes 10/9600 s, about 1.04 ms, so three bytes written together on an idle line are
    // dated about 1.04, 2.08 and 3.13 ms after they came.
    line_free_ = std::max(line_free_, came) + std::chrono::duration_cast<Clock::duration>(takes);
    std::this_thread::sleep_until(line_free_);
    chunk.at = line_free_;
  }
  output_ += chunk.bytes;
  chunks_.push_back(chunk);
  // Called after the chunk is stored, so output() already includes it.
  if (on_output) on_output(chunk.bytes);
  return true;
}

// With options 0 this blocks until the program ends; with WNOHANG it returns false while the
// program runs. A status can be collected only once, hence the early return.
bool PtyProgram::reap(int options) {
  if (exit_) return true;
  int status = 0;
  rusage usage{};
  if (::wait4(pid_, &status, options, &usage) != pid_) return false;
  exit_ = Exit{status, usage};
  return true;
}

bool PtyProgram::read_until_quiet(milliseconds quiet, milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  auto last = Clock::now();
  for (;;) {
    const auto quiet_end = last + quiet;
    if (Clock::now() >= quiet_end) return true;
    if (Clock::now() >= deadline) return false;
    // The extra millisecond makes up for ms_until rounding down; without it the last fraction
    // would be spent in waits of 0.
    if (read_some(std::min(ms_until(quiet_end), ms_until(deadline)) + 1)) last = Clock::now();
  }
}

bool PtyProgram::read_until(const std::function<bool()>& done, milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    // Waits are cut to 20 ms because the condition may change without any output, as it does in
    // read_until_taken.
    read_some(std::min(ms_until(deadline), 20));
  }
  return true;
}

void PtyProgram::read_until_moment(Clock::time_point moment) {
  while (Clock::now() < moment) read_some(ms_until(moment));
}

bool PtyProgram::type(std::string_view bytes, milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!bytes.empty() && master_ >= 0) {
    if (Clock::now() >= deadline) return false;
    // What the program writes is read meanwhile, so that it never waits for us.
    read_some(0);
    pollfd fd{master_, POLLOUT, 0};
    // No room yet: back to the top, where the deadline is checked and output is read again.
    if (::poll(&fd, 1, std::min(ms_until(deadline), 20)) <= 0) continue;
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    // The terminal may take only part of the bytes; the rest goes in the next round.
    if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return bytes.empty();
}

// Reads between the looks at the program, since one blocked on a full terminal would never end.
// Running out of time returns nullopt and leaves the program running.
std::optional<PtyProgram::Exit> PtyProgram::wait_exit(milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!reap(WNOHANG)) {
    if (Clock::now() >= deadline) return std::nullopt;
    read_some(std::min(ms_until(deadline), 10));
  }
  // The program's last output can still be in the terminal after it has ended.
  while (read_some(0)) {
  }
  return exit_;
}

std::size_t PtyProgram::unread_input() const {
  int n = 0;
  ::ioctl(slave_, FIONREAD, &n);
  return static_cast<std::size_t>(n);
}

bool PtyProgram::read_until_taken(milliseconds limit) {
  return read_until([this] { return unread_input() == 0; }, limit);
}

// A single write that never waits or reads, so on_output can call it in the middle of read_some.
// What finds no room is dropped.
void PtyProgram::answer(std::string_view bytes) {
  if (master_ < 0) return;
  [[maybe_unused]] const ssize_t n = ::write(master_, bytes.data(), bytes.size());
}

void PtyProgram::hold_output() { ::tcflow(slave_, TCOOFF); }

void PtyProgram::stall() {
  stalled_ = true;
  // Written from a description of the program's end of our own: the program's are left as
  // they are.
  const int far = ::open(::ttyname(slave_), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (far < 0) throw std::runtime_error(std::string("cannot open the terminal: ") + std::strerror(errno));
  // Full only once a while later there is still no room: the kernel moves what was written
  // towards our end in the background.
  const std::string filler(4096, 'x');
  // Ends after a pass in which not one byte was taken. The filler never shows in output(), as
  // stalled_ already stops the reading.
  for (bool took = true; took; ::poll(nullptr, 0, 50)) {
    took = false;
    while (::write(far, filler.data(), filler.size()) > 0) took = true;
  }
  ::close(far);
}

void PtyProgram::resize(int rows, int cols) {
  const winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
  ::ioctl(master_, TIOCSWINSZ, &size);
}

void PtyProgram::hang_up() {
  ::close(master_);
  // Makes read_some, type and answer leave the closed descriptor alone and keeps the destructor
  // from closing it again.
  master_ = -1;
}

termios PtyProgram::modes() const {
  termios t{};
  ::tcgetattr(slave_, &t);
  return t;
}

std::string describe_status(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

}  // namespace zok::test
