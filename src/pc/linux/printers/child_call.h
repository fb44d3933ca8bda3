#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "pc/linux/sys/waiter.h"

namespace zok {

struct ChildCall {
  std::string output;     // what the work wrote, in order
  bool finished = false;  // false: it had not ended by the deadline and was killed
};

// Runs `work` in a child process of its own and gives back what it wrote to the descriptor it
// is handed, waiting through `waiter` until it ends or `deadline` has passed; then the child is
// killed, with whatever it was waiting for. For a library call that has no deadline of its own
// whatever its peer does: libcups restarts its time-out at every byte a server sends, and
// reconnects on its own. The child ends without running the program's exit handlers, and
// takes the default action of every signal the program catches (Ctrl-C ends it too).
ChildCall call_in_child(std::chrono::milliseconds deadline, const std::function<void(int out)>& work, Waiter& waiter);

}  // namespace zok
