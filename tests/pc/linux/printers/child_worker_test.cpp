// The child process that does one request after another for a printer transport.
#include "pc/linux/printers/child_worker.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace zok {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr auto slack = milliseconds(1500);  // a loaded machine's scheduling, on top of a deadline

Clock::time_point in(milliseconds time) { return Clock::now() + time; }

// What each request finds in the child: its pid, and how many requests it has had.
ChildWorker counting_worker() {
  return ChildWorker([count = std::make_shared<int>(0)](std::string_view request, const ChildWorker::Tell& tell) {
    ++*count;
    if (request == "slow") {
      tell("started");
      std::this_thread::sleep_for(std::chrono::seconds(20));
    }
    if (request == "die") ::_exit(3);
    tell(std::to_string(::getpid()) + " " + std::to_string(*count));
  });
}

TEST(ChildWorker, OneChildDoesEveryRequestAndKeepsWhatItHolds) {
  ChildWorker worker = counting_worker();
  const ChildCall first = worker.ask("", in(milliseconds(5000)), plain_waiter());
  const ChildCall second = worker.ask("", in(milliseconds(5000)), plain_waiter());
  ASSERT_TRUE(first.finished);
  ASSERT_TRUE(second.finished);
  const std::string pid = first.output.substr(0, first.output.find(' '));
  EXPECT_NE(pid, std::to_string(::getpid()));
  EXPECT_EQ(first.output, pid + " 1");
  EXPECT_EQ(second.output, pid + " 2");
}

// A child that is late is killed at the deadline, with what it had told kept; one that dies is
// not waited for. The next request has a new child, which knows nothing of the old one's.
TEST(ChildWorker, ChildThatIsLateOrDiesIsGoneAndTheNextRequestHasANewOne) {
  ChildWorker worker = counting_worker();
  const ChildCall before = worker.ask("", in(milliseconds(5000)), plain_waiter());
  ASSERT_TRUE(before.finished);
  const pid_t old_child = std::stoi(before.output);

  const auto start = Clock::now();
  const ChildCall late = worker.ask("slow", in(milliseconds(300)), plain_waiter());
  EXPECT_FALSE(late.finished);
  EXPECT_EQ(late.output, "started");
  EXPECT_LT(Clock::now() - start, milliseconds(300) + slack);
  EXPECT_EQ(::kill(old_child, 0), -1);  // killed and reaped
  EXPECT_EQ(errno, ESRCH);

  const ChildCall after = worker.ask("", in(milliseconds(5000)), plain_waiter());
  ASSERT_TRUE(after.finished);
  EXPECT_NE(after.output, before.output);
  EXPECT_TRUE(after.output.ends_with(" 1")) << after.output;

  const auto died_at = Clock::now();
  const ChildCall died = worker.ask("die", in(milliseconds(20000)), plain_waiter());
  EXPECT_FALSE(died.finished);
  EXPECT_EQ(died.output, "");
  EXPECT_LT(Clock::now() - died_at, slack);
  EXPECT_TRUE(worker.ask("", in(milliseconds(5000)), plain_waiter()).output.ends_with(" 1"));
}

}  // namespace
}  // namespace zok
