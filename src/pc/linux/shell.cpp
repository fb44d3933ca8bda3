#include "pc/linux/shell.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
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

#include "pc/linux/terminal/signals.h"

extern char** environ;

namespace zok {

namespace {

// SHELL names a program by its path; one that is not absolute would depend on the current
// directory, and one that cannot be run would leave the user without a shell.
std::string shell_path() {
  const char* shell = std::getenv("SHELL");
  struct stat st {};
  if (shell != nullptr && shell[0] == '/' && ::stat(shell, &st) == 0 && S_ISREG(st.st_mode) &&
      ::access(shell, X_OK) == 0)
    return shell;
  return "/bin/sh";
}

bool in_environment(std::string_view name) {
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    if (entry.size() > name.size() && entry.substr(0, name.size()) == name && entry[name.size()] == '=') return true;
  }
  return false;
}

// The shells that read the file ENV names when they start interactive, by the name they are
// started under: the POSIX sh of the system and its kin. (bash started as sh is one too;
// started as bash it reads no ENV.)
constexpr std::string_view env_readers[] = {"sh", "dash", "ash", "posh"};

bool reads_env(std::string_view path) {
  const std::string_view name = path.substr(path.rfind('/') + 1);
  for (std::string_view reader : env_readers)
    if (name == reader) return true;
  return false;
}

std::string single_quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The banner says EXIT, but shells are case-sensitive and know only exit. The shell is told of
// an EXIT that does what exit does in the ways shells take definitions from their environment,
// ahead of the user's own startup files, which may define EXIT otherwise:
// - bash imports the exported function in BASH_FUNC_EXIT%%;
// - an interactive POSIX sh (dash) runs the file that ENV names. ENV names a file that the
//   shell is handed on a descriptor of its own; the file defines EXIT, gives ENV back the
//   user's value (or none) and closes the descriptor, so that nothing started from the shell
//   sees either, and then reads the user's own ENV file as the shell would have: named by
//   ENV after parameter expansion (a here-document's expansion is the same), from the current
//   directory when the name has no slash, skipped when it cannot be read.
// BASH_FUNC_EXIT%% is left alone when the user's environment already has it.
constexpr char exit_function[] = "BASH_FUNC_EXIT%%=() { exit \"$@\"; }";

std::string env_script(int fd, const char* user_env) {
  std::string script = "EXIT() { exit \"$@\"; }\nexec " + std::to_string(fd) + "<&-\n";
  if (user_env == nullptr) return script + "unset ENV\n";
  script += "ENV=" + single_quoted(user_env) + "\n";
  if (*user_env == '\0') return script;
  // A line of the value must not end the here-document early.
  std::string end = "ZOKPRINT_ENV_END";
  while (("\n" + std::string(user_env) + "\n").find("\n" + end + "\n") != std::string::npos) end += '_';
  // The blank line takes a backslash at the value's end, which would join the line after it.
  return script + "IFS= read -r ZOKPRINT_ENV <<" + end + "\n" + user_env + "\n\n" + end +
         "\n"
         "case $ZOKPRINT_ENV in */*) ;; *) ZOKPRINT_ENV=./$ZOKPRINT_ENV ;; esac\n"
         "if [ -r \"$ZOKPRINT_ENV\" ]; then . \"$ZOKPRINT_ENV\"; fi\n"
         "unset ZOKPRINT_ENV\n";
}

// The lowest descriptor of the ones a sh can name (3 to 9) that the shell would not inherit
// from the panel; -1 when every one is passed on.
int free_shell_descriptor() {
  for (int fd = 3; fd <= 9; ++fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags < 0 || (flags & FD_CLOEXEC) != 0) return fd;
  }
  return -1;
}

class ShellEnvironment {
 public:
  explicit ShellEnvironment(std::string_view shell) {
    // Without the panel's file, the shell reads the user's as it would have.
    const bool script = reads_env(shell) && make_env_script();
    for (char** e = environ; *e != nullptr; ++e)
      if (!script || std::string_view(*e).substr(0, 4) != "ENV=") entries_.push_back(*e);
    if (!in_environment("BASH_FUNC_EXIT%%")) entries_.push_back(const_cast<char*>(exit_function));
    if (script) entries_.push_back(env_.data());
    entries_.push_back(nullptr);
  }
  ~ShellEnvironment() {
    if (script_fd_ >= 0) ::close(script_fd_);
  }
  ShellEnvironment(const ShellEnvironment&) = delete;
  ShellEnvironment& operator=(const ShellEnvironment&) = delete;

  char* const* envp() { return entries_.data(); }
  // The file ENV names, and the descriptor the shell gets it on; -1 for none.
  int script_fd() const { return script_fd_; }
  int shell_fd() const { return shell_fd_; }

 private:
  bool make_env_script() {
    const int fd = free_shell_descriptor();
    if (fd < 0) return false;
    const std::string script = env_script(fd, std::getenv("ENV"));
    script_fd_ = ::memfd_create("zokprint-exit", MFD_CLOEXEC);
    if (script_fd_ < 0) return false;
    if (::write(script_fd_, script.data(), script.size()) != static_cast<ssize_t>(script.size())) {
      ::close(script_fd_);
      script_fd_ = -1;
      return false;
    }
    // Opened afresh by its name, the file is read from its start.
    shell_fd_ = fd;
    env_ = "ENV=/dev/fd/" + std::to_string(fd);
    return true;
  }

  std::vector<char*> entries_;
  int script_fd_ = -1;
  int shell_fd_ = -1;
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
  struct sigaction saved_[std::size(signals)]{};
};

// Starts the shell in a process group of its own, the terminal's foreground group, with every
// signal at its default and none blocked. A file the kernel cannot start (a script without
// "#!") is run by /bin/sh, as a shell runs it. The shell's pid, or -1 when it could not be
// started.
pid_t spawn_shell(const std::string& path, ShellEnvironment& environment, int tty) {
  // Interactive also when standard output is redirected: dash decides by standard output
  // being a terminal, and would show no prompt and read no ENV. Every common shell takes -i.
  char* const argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("-i"), nullptr};
  char* const script_argv[] = {const_cast<char*>("/bin/sh"), const_cast<char*>(path.c_str()), const_cast<char*>("-i"),
                               nullptr};
  char* const* envp = environment.envp();
  // No handler of the panel's may run in the child before the defaults are back.
  sigset_t all, saved;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &saved);
  const pid_t pid = ::fork();
  if (pid != 0) {
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    // Also here, so that the group stands whichever of the two runs first.
    if (pid > 0 && tty >= 0) ::setpgid(pid, pid);
    return pid;
  }
  // The child: only calls that are safe after a fork in a program with threads.
  if (tty >= 0) {
    ::setpgid(0, 0);
    ::tcsetpgrp(tty, ::getpid());  // SIGTTOU is still ignored
  }
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &default_action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // dup2 onto itself would leave the descriptor to be closed by exec.
  if (environment.script_fd() == environment.shell_fd())
    ::fcntl(environment.shell_fd(), F_SETFD, 0);
  else if (environment.script_fd() >= 0)
    ::dup2(environment.script_fd(), environment.shell_fd());
  ::execve(path.c_str(), argv, envp);
  if (errno == ENOEXEC) ::execve(script_argv[0], script_argv, envp);
  ::_exit(127);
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
  ShellEnvironment environment(path);
  terminal.shell_mode();
  {
    JobSignalsIgnored ignored;
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    const pid_t foreground = tty >= 0 ? ::tcgetpgrp(tty) : -1;
    const pid_t pid = spawn_shell(path, environment, tty);
    if (pid > 0) {
      shell_started(pid);
      wait_for_shell(pid, tty);
      shell_ended();
    }
    if (tty >= 0) {
      if (foreground > 0) ::tcsetpgrp(tty, foreground);
      ::close(tty);
    }
  }
  terminal.program_mode();
}

}  // namespace zok
