#include "pc/linux/shell.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace zok {

namespace {

// SHELL names a program by its path; one that is not absolute would depend on the current
// directory, and one that cannot be run would leave the user without a shell.
std::string shell_path() {
  const char* shell = std::getenv("SHELL");
  struct stat st {};
  if (shell != nullptr && shell[0] == '/' && ::stat(shell, &st) == 0 && S_ISREG(st.st_mode) && ::access(shell, X_OK) == 0) return shell;
  return "/bin/sh";
}

bool in_environment(std::string_view name) {
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    if (entry.size() > name.size() && entry.substr(0, name.size()) == name && entry[name.size()] == '=') return true;
  }
  return false;
}

// The banner says EXIT, but shells are case-sensitive and know only exit. The shell is told of
// an EXIT that does what exit does in the ways shells take definitions from their environment;
// the user's startup files still run after it, as always, and may define EXIT otherwise:
// - bash imports the exported function in BASH_FUNC_EXIT%%;
// - an interactive POSIX sh (dash) runs the file that ENV names. Only when the user has no ENV
//   of their own, ENV names a file that lives in the panel's memory while the shell runs; it
//   defines EXIT and removes ENV again.
// Either is left alone when the user's environment already has it.
constexpr char exit_function[] = "BASH_FUNC_EXIT%%=() { exit \"$@\"; }";
constexpr std::string_view exit_script = "EXIT() { exit \"$@\"; }\nunset ENV\n";

class ShellEnvironment {
 public:
  ShellEnvironment() {
    for (char** e = environ; *e != nullptr; ++e) entries_.push_back(*e);
    if (!in_environment("BASH_FUNC_EXIT%%")) entries_.push_back(const_cast<char*>(exit_function));
    if (!in_environment("ENV")) add_env_script();
    entries_.push_back(nullptr);
  }
  ~ShellEnvironment() {
    if (script_fd_ >= 0) ::close(script_fd_);
  }
  ShellEnvironment(const ShellEnvironment&) = delete;
  ShellEnvironment& operator=(const ShellEnvironment&) = delete;

  char* const* envp() { return entries_.data(); }

 private:
  void add_env_script() {
    script_fd_ = ::memfd_create("zokprint-exit", MFD_CLOEXEC);
    if (script_fd_ < 0) return;
    if (::write(script_fd_, exit_script.data(), exit_script.size()) != static_cast<ssize_t>(exit_script.size())) return;
    // The shell opens it afresh through the panel's descriptor; the shell itself inherits none.
    env_ = "ENV=/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(script_fd_);
    entries_.push_back(env_.data());
  }

  std::vector<char*> entries_;
  int script_fd_ = -1;
  std::string env_;
};

// While the shell runs, the keys of job control belong to it: the panel ignores them, and
// ignores SIGTTOU so that it can take the terminal back from the background afterwards.
class JobSignalsIgnored {
 public:
  JobSignalsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (std::size_t i = 0; i < std::size(signals); ++i) ::sigaction(signals[i], &ignore, &saved_[i]);
  }
  ~JobSignalsIgnored() {
    for (std::size_t i = 0; i < std::size(signals); ++i) ::sigaction(signals[i], &saved_[i], nullptr);
  }
  JobSignalsIgnored(const JobSignalsIgnored&) = delete;
  JobSignalsIgnored& operator=(const JobSignalsIgnored&) = delete;

 private:
  static constexpr int signals[] = {SIGINT, SIGQUIT, SIGTSTP, SIGTTOU};
  struct sigaction saved_[std::size(signals)] {};
};

// Starts the shell in a process group of its own, the terminal's foreground group, with every
// signal at its default and none blocked. The shell's pid, or -1 when it could not be started.
pid_t spawn_shell(const std::string& path, char* const* envp, int tty) {
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attr, &all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (tty >= 0) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawn_file_actions_addtcsetpgrp_np(&actions, tty);
  }
  posix_spawnattr_setflags(&attr, flags);

  // Interactive also when standard output is redirected: dash decides by standard output
  // being a terminal, and would show no prompt and read no ENV. Every common shell takes -i.
  char* const argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("-i"), nullptr};
  pid_t pid = -1;
  if (::posix_spawn(&pid, path.c_str(), &actions, &attr, argv, envp) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return pid;
}

void wait_for_shell(pid_t pid, int tty) {
  for (;;) {
    int status = 0;
    if (::waitpid(pid, &status, WUNTRACED) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (!WIFSTOPPED(status)) return;
    // A shell that stops itself (bash's suspend) has no job control above it to wake it but
    // the panel, which waits for it: it goes on at once, with the terminal.
    if (tty >= 0) ::tcsetpgrp(tty, pid);
    ::kill(tty >= 0 ? -pid : pid, SIGCONT);
  }
}

}  // namespace

void run_shell(Terminal& terminal) {
  const std::string path = shell_path();
  ShellEnvironment environment;
  terminal.shell_mode();
  {
    JobSignalsIgnored ignored;
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The banner went out while the terminal was still in the panel's mode, where a line feed
    // does not return the carriage (curses turns ONLCR off): the shell starts at column 0.
    if (tty >= 0) {
      [[maybe_unused]] const ssize_t n = ::write(tty, "\r", 1);
    }
    const pid_t foreground = tty >= 0 ? ::tcgetpgrp(tty) : -1;
    const pid_t pid = spawn_shell(path, environment.envp(), tty);
    if (pid > 0) wait_for_shell(pid, tty);
    if (tty >= 0) {
      if (foreground > 0) ::tcsetpgrp(tty, foreground);
      ::close(tty);
    }
  }
  terminal.program_mode();
}

}  // namespace zok
