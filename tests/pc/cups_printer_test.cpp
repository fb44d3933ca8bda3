// The CUPS printer against a real scheduler of the test's own, with raw queues in front of
// printers on the loopback.
#include "pc/linux/printers/cups_printer.h"

#include <cups/cups.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "pc/loopback_listener.h"
#include "pc/private_cupsd.h"

namespace zok {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using test::ClosedPort;
using test::LoopbackListener;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

constexpr double slack_s = 3.0;  // a loaded machine's scheduling, on top of a deadline

// Gives each test a scheduler and a loopback printer of its own. A test joins the two with
// add_queue, prints through the transport or cups_print, then compares what the scheduler says of
// the jobs with the bytes that reached the listener.
class CupsPrinterTest : public testing::Test {
 protected:
  // A raw queue in front of a loopback printer; jobs that fail are dropped, not held.
  void add_queue(const std::string& name, std::uint16_t port, const std::string& options = "") {
    // -E has to come after -p, where it enables the queue and lets it accept jobs; before it,
    // lpadmin reads it as a wish for encryption. `options` is appended as it stands, so it must
    // begin with a space.
    ASSERT_TRUE(cupsd_.run("lpadmin -p " + name + " -E -v socket://127.0.0.1:" + std::to_string(port) +
                           " -m raw -o printer-error-policy=abort-job" + options))
        << cupsd_.log();
  }

  void admin(const std::string& command) { ASSERT_TRUE(cupsd_.run(command)) << cupsd_.log(); }

  // A setting that is refused is recorded as a failure but still returns null, so callers assert
  // on the result before they use it.
  std::unique_ptr<PrinterTransport> open(const std::string& setting) {
    std::string error;
    auto printer = open_printer(setting.c_str(), error);
    EXPECT_TRUE(printer) << error;
    return printer;
  }

  // The queue's jobs, oldest first.
  struct Job {
    std::string title;
    ipp_jstate_t state;
  };
  std::vector<Job> jobs(const std::string& queue) {
    cups_job_t* found = nullptr;
    // The 0 asks for every user's jobs, and CUPS_WHICHJOBS_ALL includes the completed and
    // cancelled ones that the tests look for. A failed request counts -1 and gives an empty list.
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &found, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
    std::vector<Job> list;
    for (int i = 0; i < count; ++i) list.push_back({found[i].title, found[i].state});
    cupsFreeJobs(count, found);
    return list;
  }

  test::PrivateCupsd cupsd_;  // first: it points CUPS_SERVER at itself
  LoopbackListener printer_server_;
};

// deliver() ends the command: the bytes sent before it make up one job, so two calls give two
// jobs.
void send_command(PrinterTransport& printer, const Bytes& bytes) {
  for (std::uint8_t b : bytes) printer.send(b);
  printer.deliver();
}

TEST_F(CupsPrinterTest, CommandBecomesOneRawJobWithItsExactBytesNamedAfterIt) {
  add_queue("zoktest", printer_server_.port());
  auto printer = open("cups:zoktest");
  ASSERT_TRUE(printer);
  EXPECT_EQ(printer->status(), 0x90) << cupsd_.log();
  send_command(*printer, {27, 120, 1});
  EXPECT_EQ(printer->status(), 0x90);
  send_command(*printer, {0x1B, 0x40});
  EXPECT_EQ(printer_server_.jobs(2), (std::vector<Bytes>{{27, 120, 1}, {0x1B, 0x40}})) << cupsd_.log();
  const std::vector<Job> sent = jobs("zoktest");
  ASSERT_EQ(sent.size(), 2u);
  // The title spells the bytes out: 27 is ESC, 120 the letter x, and 1, which has no printable
  // form, its number.
  EXPECT_EQ(sent[0].title, "zokprint ESC x 1");
  EXPECT_EQ(sent[1].title, "zokprint ESC @");
  EXPECT_EQ(sent[1].state, IPP_JSTATE_COMPLETED);
}

TEST_F(CupsPrinterTest, StoppedOrRejectingQueueIsNotReadyUntilItIsBack) {
  add_queue("zoktest", printer_server_.port());
  auto printer = open("cups:zoktest");
  ASSERT_TRUE(printer);
  struct Step {
    const char* command;
    std::uint8_t status;
  };
  // Stopped and rejecting are separate states, and either one alone makes the queue not ready. The
  // last four steps set both and lift them one at a time: after cupsenable the queue still
  // rejects, so the status stays 0x08 until cupsaccept. One transport is asked throughout, so a
  // status remembered from an earlier call would fail.
  const Step steps[] = {
      {"cupsdisable zoktest", 0x08},
      {"cupsenable zoktest", 0x90},
      {"cupsreject zoktest", 0x08},
      {"cupsaccept zoktest", 0x90},
      {"cupsdisable -r 'out of ribbon' zoktest", 0x08},
      {"cupsreject zoktest", 0x08},
      {"cupsenable zoktest", 0x08},
      {"cupsaccept zoktest", 0x90},
  };
  for (const Step& step : steps) {
    admin(step.command);
    EXPECT_EQ(printer->status(), step.status) << step.command;
  }
  send_command(*printer, {27, 45, 1});
  EXPECT_EQ(printer_server_.jobs(1), (std::vector<Bytes>{{27, 45, 1}}));
}

// Three ways to have no queue: an unknown name, a port that nothing listens on, and a server that
// never answers. Opening succeeds for each of them; only status() tells, with the same 0x09.
TEST_F(CupsPrinterTest, NoSuchQueueAndNoServerAreNotReadyAndEveryWaitIsBounded) {
  add_queue("zoktest", printer_server_.port());
  ClosedPort closed;
  LoopbackListener silent_server;  // takes the connection and never answers
  silent_server.set_mode(LoopbackListener::Mode::stall);
  const std::string silent = "127.0.0.1:" + std::to_string(silent_server.port());
  for (const std::string& setting : {std::string("cups:nosuch"), "cups:zoktest@127.0.0.1:" + std::to_string(closed.port()),
                                     "cups:zoktest@" + silent}) {
    SCOPED_TRACE(setting);
    auto printer = open(setting);
    ASSERT_TRUE(printer);
    const auto start = Clock::now();
    EXPECT_EQ(printer->status(), 0x09);
    EXPECT_LT(seconds_since(start), std::chrono::duration<double>(cups_request_deadline).count() + slack_s);
  }
  // Printing without a status check first has to fail the same way, and within the request
  // deadline rather than the job's.
  EXPECT_EQ(cups_print({"nosuch", std::nullopt}, Bytes{7}).status, 0x09);
  const auto start = Clock::now();
  EXPECT_EQ(cups_print({"zoktest", HostPort{"127.0.0.1", silent_server.port()}}, Bytes{7}).status, 0x09);
  EXPECT_LT(seconds_since(start), std::chrono::duration<double>(cups_request_deadline).count() + slack_s);
  // zoktest does exist on the private scheduler, so a job that went there instead of to the server
  // named in the setting would show up here.
  EXPECT_EQ(printer_server_.jobs(0), std::vector<Bytes>{});
}

TEST_F(CupsPrinterTest, QueueOnAServerGivenByAddress) {
  add_queue("zoktest", printer_server_.port());
  // The same scheduler as in the other tests, but reached by the host and port in the setting.
  auto printer = open("cups:zoktest@127.0.0.1:" + std::to_string(cupsd_.tcp_port()));
  ASSERT_TRUE(printer);
  EXPECT_EQ(printer->status(), 0x90) << cupsd_.log();
  send_command(*printer, {27, 87, 1});
  EXPECT_EQ(printer_server_.jobs(1), (std::vector<Bytes>{{27, 87, 1}})) << cupsd_.log();
}

TEST_F(CupsPrinterTest, JobNotPrintedByTheDeadlineIsCancelledAndTheNextOneGoesThrough) {
  printer_server_.set_mode(LoopbackListener::Mode::stall);
  add_queue("zoktest", printer_server_.port());
  const auto start = Clock::now();
  const CupsJob job = cups_print({"zoktest", std::nullopt}, Bytes{27, 64});
  const double took = seconds_since(start);
  EXPECT_EQ(job.status, 0x11);
  // The lower bound shows that the job was given its whole time, not refused early; the tenth of a
  // second allows for rounding between the clocks.
  EXPECT_GT(took, std::chrono::duration<double>(cups_job_deadline).count() - 0.1);
  EXPECT_LT(took, std::chrono::duration<double>(cups_job_deadline).count() + slack_s);
  const auto cancelled_by = Clock::now() + std::chrono::seconds(20);
  // The scheduler may take a moment to record the cancellation, so its state is polled. The loop
  // also ends when time runs out, and the check after it decides. back() is the only job so far.
  while (jobs("zoktest").back().state != IPP_JSTATE_CANCELED && Clock::now() < cancelled_by) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(jobs("zoktest").back().state, IPP_JSTATE_CANCELED) << cupsd_.log();

  printer_server_.set_mode(LoopbackListener::Mode::print);
  auto printer = open("cups:zoktest");
  ASSERT_TRUE(printer);
  // The queue may still be winding the cancelled job down: the readiness check asks again.
  const auto ready_by = Clock::now() + std::chrono::seconds(20);
  while (printer->status() != 0x90 && Clock::now() < ready_by) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(printer->status(), 0x90) << cupsd_.log();
  send_command(*printer, {27, 64});
  // Both jobs carry the same bytes, so a list of one also shows that the cancelled job was not
  // printed late.
  EXPECT_EQ(printer_server_.jobs(1), (std::vector<Bytes>{{27, 64}}));
}

// libcups asks for a password on the controlling terminal unless told otherwise. The check
// runs in a process whose terminal is a pseudo-terminal of the test's: a prompt would show
// there, and the wait for its answer would hold the process.
TEST_F(CupsPrinterTest, QueueThatWantsAPasswordIsRefusedWithoutAskingAndLibcupsWritesNothing) {
  // The scheduler's configuration has to define a policy named locked, or the queue cannot be
  // given it.
  add_queue("zoklocked", printer_server_.port(), " -o printer-op-policy=locked");
  int terminal = -1;
  // The child gets the pseudo-terminal as its controlling terminal and standard streams, so a
  // prompt written to either arrives at `terminal`.
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) {
    // The child calls open_printer itself, since a failed expectation in open() would write to the
    // watched terminal. It hands the status over as its exit code and leaves by _exit, so that the
    // fixture it shares with the parent is not torn down twice.
    std::string error;
    auto printer = open_printer("cups:zoklocked", error);
    ::_exit(printer ? printer->status() : 255);
  }
  ASSERT_GT(child, 0);
  std::string shown;
  int status = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  for (;;) {
    char buffer[256];
    pollfd pfd{terminal, POLLIN, 0};
    // The short timeout lets each turn go on to check whether the child has ended. Once the
    // child's side is closed, read fails on Linux, which is ignored here: waitpid ends the loop.
    if (::poll(&pfd, 1, 20) > 0) {
      const ssize_t n = ::read(terminal, buffer, sizeof buffer);
      if (n > 0) shown.append(buffer, static_cast<std::size_t>(n));
    }
    if (::waitpid(child, &status, WNOHANG) == child) break;
    if (Clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      ::close(terminal);
      // FAIL returns from the test at once, so the child is killed and reaped and the terminal
      // closed before it.
      FAIL() << "the status check waits; its terminal shows: " << shown;
    }
  }
  ::close(terminal);
  ASSERT_TRUE(WIFEXITED(status));
  // The same status as for a stopped queue: being refused counts as not ready, not as out of reach
  // (0x09).
  EXPECT_EQ(WEXITSTATUS(status), 0x08) << cupsd_.log();
  EXPECT_EQ(shown, "");
}

}  // namespace
}  // namespace zok
