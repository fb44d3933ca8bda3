#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "pc/linux/printers/child_call.h"
#include "pc/linux/sys/unique_fd.h"
#include "pc/linux/sys/waiter.h"

namespace zok {

// A child process that does one request after another, kept from one to the next with what
// it holds (a connection to a server), so that a request costs neither a fork nor a new
// connection. Each request has a deadline of its own: a child that has not given its whole
// answer by then is killed, with whatever it was waiting for, and the next request starts
// another. The child is made at the first request; it is a child as start_child makes one.
class ChildWorker {
 public:
  // What the work hands its parent, a part at a time as it goes: a request cut short at its
  // deadline has the parts that came before.
  using Tell = std::function<void(std::string_view part)>;
  using Work = std::function<void(std::string_view request, const Tell& tell)>;

  explicit ChildWorker(Work work) : work_(std::move(work)) {}
  ~ChildWorker();
  ChildWorker(const ChildWorker&) = delete;
  ChildWorker& operator=(const ChildWorker&) = delete;

  // `request` done in the child, waiting through `waiter` until its answer is whole or `end`
  // has passed: what it told, in order, and whether it was all (ChildCall::finished).
  ChildCall ask(std::string_view request, Waiter::Clock::time_point end, Waiter& waiter);

 private:
  bool start();
  void stop();
  // False when the child does not take the request by `end`.
  bool send_request(std::string_view request, Waiter::Clock::time_point end, Waiter& waiter);
  // The parts the child tells until its answer ends, or `end` comes, or it dies.
  ChildCall read_answer(Waiter::Clock::time_point end, Waiter& waiter);

  Work work_;
  pid_t child_ = -1;
  UniqueFd socket_;  // the parent's end of the pair that the requests and their parts go through
};

}  // namespace zok
