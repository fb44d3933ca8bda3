#include "pc/linux/printers/child_call.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace zok {

namespace {
// The program's handlers restore the terminal and tell its end: not the child's business.
void take_default_actions() {
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0) continue;
    const bool caught = (old.sa_flags & SA_SIGINFO) ? old.sa_sigaction != nullptr
                                                    : old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN;
    if (caught) ::signal(sig, SIG_DFL);
  }
}

}  // namespace

pid_t start_child(const std::function<void()>& body) {
  // Every signal is held around the fork, so that none of the program's handlers runs in the
  // child before it has put the defaults back.
  sigset_t all;
  sigset_t before;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child == 0) {
    // Not to outlive the program when it ends by a signal that reaches it alone.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(1);
    take_default_actions();
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    body();
    ::_exit(0);
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return child;
}

int reap_child(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

ChildRun::ChildRun(const std::function<void(int out)>& work) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  UniqueFd from_child(ends[0]);
  UniqueFd to_parent(ends[1]);
  const pid_t child = start_child([&] { work(to_parent.get()); });
  if (child < 0) return;
  ::fcntl(from_child.get(), F_SETFL, O_NONBLOCK);
  child_ = child;
  from_child_ = std::move(from_child);
}

ChildRun::~ChildRun() {
  if (child_ < 0) return;
  ::kill(child_, SIGKILL);
  reap_child(child_);
}

ChildCall ChildRun::finish(Waiter::Clock::time_point end, Waiter& waiter) {
  ChildCall call;
  if (child_ < 0) return call;
  for (;;) {
    char buffer[4096];
    const ssize_t n = ::read(from_child_.get(), buffer, sizeof buffer);
    if (n > 0) {
      call.output.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) {  // the child has ended, or is about to
      call.finished = true;
      break;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN || waiter.wait(from_child_.get(), POLLIN, end) == 0) break;
  }
  if (!call.finished) ::kill(child_, SIGKILL);
  const int status = reap_child(child_);
  child_ = -1;
  call.finished = call.finished && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return call;
}

ChildCall call_in_child(std::chrono::milliseconds deadline, const std::function<void(int out)>& work, Waiter& waiter) {
  const auto end = Waiter::Clock::now() + deadline;
  ChildRun run(work);
  return run.finish(end, waiter);
}

}  // namespace zok
