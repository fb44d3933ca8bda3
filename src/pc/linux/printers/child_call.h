#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

#include "pc/linux/sys/unique_fd.h"
#include "pc/linux/sys/waiter.h"

namespace zok {

// Starts `body` in a child process and gives its pid (-1 when none could be made). The child
// ends without running the program's exit handlers once `body` returns, dies with the program,
// and takes the default action of every signal the program catches (Ctrl-C ends it too).
pid_t start_child(const std::function<void()>& body);

// Waits for a child to end; its wait status.
int reap_child(pid_t child);

struct ChildCall {
  std::string output;     // what the work wrote, in order
  bool finished = false;  // false: it had not ended by the deadline and was killed
};

// `work` running in a child process of its own from the moment this is made, so that the
// program can do something else meanwhile; `finish` gathers what it wrote to the descriptor it
// is handed. A child that is not finished when this goes is killed.
class ChildRun {
 public:
  explicit ChildRun(const std::function<void(int out)>& work);
  ~ChildRun();
  ChildRun(const ChildRun&) = delete;
  ChildRun& operator=(const ChildRun&) = delete;

  // Waits through `waiter` until the child ends or `end` has passed; then it is killed, with
  // whatever it was waiting for.
  ChildCall finish(Waiter::Clock::time_point end, Waiter& waiter);

 private:
  pid_t child_ = -1;
  UniqueFd from_child_;
};

// Runs `work` in a child process (ChildRun) and gives back what it wrote, waiting through
// `waiter` until it ends or `deadline` has passed. For a library call that has no deadline of
// its own whatever its peer does: libcups restarts its time-out at every byte a server sends,
// and reconnects on its own. The child ends without running the program's exit handlers, and
// takes the default action of every signal the program catches (Ctrl-C ends it too).
ChildCall call_in_child(std::chrono::milliseconds deadline, const std::function<void(int out)>& work, Waiter& waiter);

}  // namespace zok
