// The CUPS printer against a real scheduler of the test's own, with raw queues in front of
// printers on the loopback.
#include "pc/linux/printers/cups_printer.h"

#include <cups/cups.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_listener.h"
#include "support/private_cupsd.h"
#include "support/temp_dir.h"

namespace zok {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using test::ClosedPort;
using test::connect_on_loopback;
using test::listen_on_loopback;
using test::LoopbackListener;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

constexpr double slack_s = 3.0;  // a loaded machine's scheduling, on top of a deadline

// The time-out cases wait this long for the server and the job, rather than the program's
// seconds; the others keep the program's times, which a loaded machine's scheduler needs.
constexpr Timing short_timing{.cups_request = std::chrono::milliseconds(300),
                              .cups_job = std::chrono::milliseconds(500)};

double seconds(std::chrono::milliseconds time) { return std::chrono::duration<double>(time).count(); }

class CupsPrinterTest : public testing::Test {
 protected:
  // A raw queue in front of a loopback printer; jobs that fail are dropped, not held.
  void add_queue(const std::string& name, std::uint16_t port, const std::string& options = "") {
    ASSERT_TRUE(cupsd_.run("lpadmin -p " + name + " -E -v socket://127.0.0.1:" + std::to_string(port) +
                           " -m raw -o printer-error-policy=abort-job" + options))
        << cupsd_.log();
  }

  void admin(const std::string& command) { ASSERT_TRUE(cupsd_.run(command)) << cupsd_.log(); }

  std::unique_ptr<PrinterTransport> open(const std::string& setting, const Timing& timing = {}) {
    std::string error;
    auto printer = open_printer(setting.c_str(), timing, error);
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
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &found, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
    std::vector<Job> list;
    for (int i = 0; i < count; ++i) list.push_back({found[i].title, found[i].state});
    cupsFreeJobs(count, found);
    return list;
  }

  test::PrivateCupsd cupsd_;  // first: it points CUPS_SERVER at itself
  LoopbackListener printer_server_;
};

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
  EXPECT_EQ(sent[0].title, "zokprint ESC x 1");
  EXPECT_EQ(sent[1].title, "zokprint ESC @");
  EXPECT_EQ(sent[1].state, IPP_JSTATE_COMPLETED);
}

TEST_F(CupsPrinterTest, StoppedOrRejectingQueueIsNotReadyUntilItIsBack) {
  add_queue("zoktest", printer_server_.port());
  auto printer = open("cups:zoktest");
  ASSERT_TRUE(printer);
  // The check made as the printer opened stands for a status read in the next 10 ms; each step
  // is to be read from the queue itself, as a user at the panel would find it.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  struct Step {
    const char* command;
    std::uint8_t status;
  };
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

TEST_F(CupsPrinterTest, NoServerIsNotReadyAndEveryWaitIsBounded) {
  add_queue("zoktest", printer_server_.port());
  ClosedPort closed;
  LoopbackListener silent_server;  // takes the connection and never answers
  silent_server.set_mode(LoopbackListener::Mode::stall);
  const std::string silent = "127.0.0.1:" + std::to_string(silent_server.port());
  struct Case {
    std::string setting;
    const char* state;
  };
  const Case cases[] = {
      {"cups:zoktest@127.0.0.1:" + std::to_string(closed.port()), "the CUPS server refused the connection"},
      {"cups:zoktest@" + silent, "no answer from the CUPS server by the deadline"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    auto printer = open(c.setting, short_timing);
    ASSERT_TRUE(printer);
    std::this_thread::sleep_for(std::chrono::seconds(1));  // past the check made at the start
    const auto start = Clock::now();
    EXPECT_EQ(printer->status(), 0x09);
    EXPECT_LT(seconds_since(start), seconds(short_timing.cups_request) + slack_s);
    EXPECT_EQ(printer->state(), c.state);
  }
  EXPECT_EQ(cups_print({"nosuch", std::nullopt}, Bytes{7}, Timing{}).status, 0x09);
  const auto start = Clock::now();
  EXPECT_EQ(cups_print({"zoktest", HostPort{"127.0.0.1", silent_server.port()}}, Bytes{7}, short_timing).status, 0x09);
  EXPECT_LT(seconds_since(start), seconds(short_timing.cups_request) + slack_s);
  EXPECT_EQ(printer_server_.jobs(0), std::vector<Bytes>{});
}

TEST_F(CupsPrinterTest, QueueOnAServerGivenByAddress) {
  add_queue("zoktest", printer_server_.port());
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
  const CupsJob job = cups_print({"zoktest", std::nullopt}, Bytes{27, 64}, short_timing);
  const double took = seconds_since(start);
  EXPECT_EQ(job.status, 0x11);
  EXPECT_GT(took, seconds(short_timing.cups_job) - 0.1);
  EXPECT_LT(took, seconds(short_timing.cups_job) + slack_s);
  const auto cancelled_by = Clock::now() + std::chrono::seconds(20);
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
  EXPECT_EQ(printer_server_.jobs(1), (std::vector<Bytes>{{27, 64}}));
}

// The cancel at the deadline may come too late: the server refuses it here, as it refuses to
// cancel a job it has finished, and the printer takes the job two seconds after it came. The
// job printed, and that is what is told: a script that retries would print it twice.
TEST_F(CupsPrinterTest, JobThatPrintedThoughTheCancelCameIsDelivered) {
  printer_server_.set_mode(LoopbackListener::Mode::slow);
  add_queue("zoktest", printer_server_.port(), " -o printer-op-policy=cancel-locked");
  const Timing timing{.cups_request = std::chrono::seconds(4), .cups_job = std::chrono::milliseconds(500)};
  const CupsJob job = cups_print({"zoktest", std::nullopt}, Bytes{27, 64}, timing);
  EXPECT_EQ(job.status, 0x90) << job.words << cupsd_.log();
  EXPECT_EQ(job.words, "");
  EXPECT_EQ(printer_server_.jobs(1), (std::vector<Bytes>{{27, 64}}));
  EXPECT_EQ(jobs("zoktest").back().state, IPP_JSTATE_COMPLETED);
}

// A way to the scheduler's port that holds back the answer to each Create-Job for a while: a
// server that makes the job at once and is slow to say so.
class SlowCreateJobAnswers {
 public:
  SlowCreateJobAnswers(std::uint16_t server_port, std::chrono::milliseconds hold)
      : server_port_(server_port), hold_(hold) {
    listen_fd_ = listen_on_loopback(port_);
    thread_ = std::thread([this] { run(); });
  }
  ~SlowCreateJobAnswers() {
    stop_ = true;
    thread_.join();
    for (Pair& pair : pairs_) {
      ::close(pair.client);
      ::close(pair.server);
    }
    ::close(listen_fd_);
  }
  std::uint16_t port() const { return port_; }

 private:
  struct Pair {
    int client, server;
    std::string request;          // what the client sent, up to the start of its IPP message
    std::string answer;           // what the server said and the client has not got yet
    Clock::time_point release{};  // until then the answer is held
  };

  void run() {
    while (!stop_) {
      std::vector<pollfd> fds{{listen_fd_, POLLIN, 0}};
      for (const Pair& pair : pairs_) {
        fds.push_back({pair.client, POLLIN, 0});
        fds.push_back({pair.server, POLLIN, 0});
      }
      ::poll(fds.data(), fds.size(), 10);
      // A pair accepted now was not polled: it is looked at from the next round on.
      const std::size_t polled = pairs_.size();
      if (fds[0].revents & POLLIN) accept_one();
      for (std::size_t k = 0; k < polled; ++k) {
        Pair& pair = pairs_[k];
        char buffer[4096];
        if (fds[1 + 2 * k].revents & (POLLIN | POLLHUP)) {
          const ssize_t n = ::read(pair.client, buffer, sizeof buffer);
          if (n > 0) {
            if (pair.request.size() < 8192) pair.request.append(buffer, static_cast<std::size_t>(n));
            // The operation's code follows the IPP version, after the HTTP header.
            const auto body = pair.request.find("\r\n\r\n");
            if (pair.release == Clock::time_point{} && body != std::string::npos && pair.request.size() >= body + 8 &&
                pair.request[body + 6] == 0 && pair.request[body + 7] == IPP_OP_CREATE_JOB) {
              pair.release = Clock::now() + hold_;
            }
            ::send(pair.server, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL);
          }
        }
        if (fds[2 + 2 * k].revents & (POLLIN | POLLHUP)) {
          const ssize_t n = ::read(pair.server, buffer, sizeof buffer);
          if (n > 0) pair.answer.append(buffer, static_cast<std::size_t>(n));
        }
        if (!pair.answer.empty() && Clock::now() >= pair.release) {
          ::send(pair.client, pair.answer.data(), pair.answer.size(), MSG_NOSIGNAL);
          pair.answer.clear();
        }
      }
    }
  }

  void accept_one() {
    const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    const int server = connect_on_loopback(server_port_);
    pairs_.push_back({client, server, "", "", {}});
  }

  std::uint16_t server_port_;
  std::chrono::milliseconds hold_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::vector<Pair> pairs_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The job that the server made while the program no longer waited for its answer is found
// by its name and cancelled, not left pending in the queue for ever.
TEST_F(CupsPrinterTest, JobWhoseCreationIsToldAfterTheDeadlineIsFoundAndCancelled) {
  add_queue("zoktest", printer_server_.port());
  const SlowCreateJobAnswers slow(cupsd_.tcp_port(), std::chrono::seconds(4));
  const Timing timing{.cups_request = std::chrono::milliseconds(500), .cups_job = std::chrono::milliseconds(500)};
  const CupsJob job = cups_print({"zoktest", HostPort{"127.0.0.1", slow.port()}}, Bytes{27, 64}, timing);
  EXPECT_EQ(job.status, 0x09);
  const std::vector<Job> made = jobs("zoktest");
  ASSERT_EQ(made.size(), 1u) << cupsd_.log();
  EXPECT_EQ(made[0].title, "zokprint ESC @");
  EXPECT_EQ(made[0].state, IPP_JSTATE_CANCELED) << cupsd_.log();
  EXPECT_EQ(printer_server_.jobs(0, 0), std::vector<Bytes>{});
}

// A way to the scheduler's port that counts the connections made through it and closes them
// all when told, as a server closes the connections that have been idle too long.
class ClosingRelay {
 public:
  explicit ClosingRelay(std::uint16_t server_port) : server_port_(server_port) {
    listen_fd_ = listen_on_loopback(port_);
    thread_ = std::thread([this] { run(); });
  }
  ~ClosingRelay() {
    stop_ = true;
    thread_.join();
    close_pairs();
    ::close(listen_fd_);
  }
  std::uint16_t port() const { return port_; }
  int connections() const { return connections_; }
  // Returns once every connection made so far is closed.
  void close_all() {
    closing_ = true;
    while (closing_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

 private:
  void run() {
    while (!stop_) {
      std::vector<pollfd> fds{{listen_fd_, POLLIN, 0}};
      for (const auto& [client, server] : pairs_) {
        fds.push_back({client, POLLIN, 0});
        fds.push_back({server, POLLIN, 0});
      }
      ::poll(fds.data(), fds.size(), 5);
      if (closing_) {
        close_pairs();
        closing_ = false;
        continue;
      }
      for (std::size_t k = 0; k < pairs_.size(); ++k) {
        relay(fds[1 + 2 * k].revents, pairs_[k].first, pairs_[k].second);
        relay(fds[2 + 2 * k].revents, pairs_[k].second, pairs_[k].first);
      }
      if (fds[0].revents & POLLIN) accept_one();
    }
  }

  static void relay(short events, int from, int to) {
    if (!(events & (POLLIN | POLLHUP))) return;
    char buffer[4096];
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n > 0) ::send(to, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL);
  }

  void accept_one() {
    const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    const int server = connect_on_loopback(server_port_);
    pairs_.emplace_back(client, server);
    ++connections_;
  }

  void close_pairs() {
    for (const auto& [client, server] : pairs_) {
      ::close(client);
      ::close(server);
    }
    pairs_.clear();
  }

  std::uint16_t server_port_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::vector<std::pair<int, int>> pairs_;
  std::atomic<int> connections_{0};
  std::atomic<bool> closing_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The open check, a job with its polls and the checks after it go over one connection; one
// that the server has closed meanwhile is made anew, and nothing is lost.
TEST_F(CupsPrinterTest, OneConnectionServesEveryRequestAndOneTheServerClosedIsMadeAnew) {
  add_queue("zoktest", printer_server_.port());
  ClosingRelay relay(cupsd_.tcp_port());
  auto printer = open("cups:zoktest@127.0.0.1:" + std::to_string(relay.port()));
  ASSERT_TRUE(printer);
  EXPECT_EQ(printer->status(), 0x90) << cupsd_.log();
  send_command(*printer, {27, 64});
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // past the check the job's end made
  EXPECT_EQ(printer->status(), 0x90) << printer->state();
  EXPECT_EQ(relay.connections(), 1);
  relay.close_all();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(printer->status(), 0x90) << printer->state();
  send_command(*printer, {27, 69});
  EXPECT_EQ(printer_server_.jobs(2), (std::vector<Bytes>{{27, 64}, {27, 69}})) << cupsd_.log();
  EXPECT_EQ(relay.connections(), 2);
}

// A queue that asks for a password for jobs, or whose users exclude this one, reads as not
// ready with that reason; the commands that did not print are told at the end. (The scheduler
// takes root's jobs whatever a queue's users are.)
TEST_F(CupsPrinterTest, QueueThatRefusesTheUserIsNotReadyAndLostCommandsAreToldAtTheEnd) {
  const std::string user = cupsUser();
  add_queue("zokjobslocked", printer_server_.port(), " -o printer-op-policy=jobs-locked");
  add_queue("zokdenied", printer_server_.port(), " -u deny:" + user);
  struct Case {
    std::string setting;
    std::string state;
    std::string lost;  // what is told at the end after two commands
  };
  std::vector<Case> cases = {
      {"cups:zokjobslocked", "off line: queue idle, the server asks for a password",
       "zokprint: 2 commands did not reach cups:zokjobslocked: the server asks for a password\n"},
  };
  if (user != "root") {
    cases.push_back(
        {"cups:zokdenied", "off line: queue idle, not taking jobs from " + user,
         "zokprint: 2 commands did not reach cups:zokdenied: refused by the CUPS server (not authorized)\n"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    auto printer = open(c.setting);
    ASSERT_TRUE(printer);
    EXPECT_EQ(printer->status(), 0x08) << cupsd_.log();
    EXPECT_EQ(printer->state(), c.state);
    EXPECT_EQ(printer->end_message(), "");
    // Sent all the same, as the panel sends after the check is passed.
    for (int i = 0; i < 2; ++i) {
      for (const std::uint8_t b : Bytes{27, 64}) printer->send(b);
      EXPECT_FALSE(printer->deliver());
    }
    EXPECT_EQ(printer->end_message(), c.lost);
  }
  printer_server_.set_mode(LoopbackListener::Mode::stall);
  add_queue("zokstalled", printer_server_.port());
  auto printer = open("cups:zokstalled", short_timing);
  ASSERT_TRUE(printer);
  printer->send(12);
  EXPECT_FALSE(printer->deliver());
  EXPECT_EQ(printer->end_message(),
            "zokprint: 1 command did not reach cups:zokstalled: the job was not printed by the deadline and was "
            "cancelled\n");
  EXPECT_EQ(printer_server_.jobs(0, 0), std::vector<Bytes>{});
}

// libcups asks for a password on the controlling terminal unless told otherwise. The check
// runs in a process whose terminal is a pseudo-terminal of the test's: a prompt would show
// there, and the wait for its answer would hold the process.
TEST_F(CupsPrinterTest, QueueThatWantsAPasswordIsRefusedWithoutAskingAndLibcupsWritesNothing) {
  add_queue("zoklocked", printer_server_.port(), " -o printer-op-policy=locked");
  int terminal = -1;
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) {
    std::string error;
    auto printer = open_printer("cups:zoklocked", Timing{}, error);
    ::_exit(printer ? printer->status() : 255);
  }
  ASSERT_GT(child, 0);
  std::string shown;
  int status = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  for (;;) {
    char buffer[256];
    pollfd pfd{terminal, POLLIN, 0};
    if (::poll(&pfd, 1, 20) > 0) {
      const ssize_t n = ::read(terminal, buffer, sizeof buffer);
      if (n > 0) shown.append(buffer, static_cast<std::size_t>(n));
    }
    if (::waitpid(child, &status, WNOHANG) == child) break;
    if (Clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      ::close(terminal);
      FAIL() << "the status check waits; its terminal shows: " << shown;
    }
  }
  ::close(terminal);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0x08) << cupsd_.log();
  EXPECT_EQ(shown, "");
}

// The environment of one case; what it had before comes back at the end.
class ScopedEnv {
 public:
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old != nullptr, old ? old : ""});
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->had)
        ::setenv(it->name.c_str(), it->value.c_str(), 1);
      else
        ::unsetenv(it->name.c_str());
    }
  }

 private:
  struct Saved {
    std::string name;
    bool had;
    std::string value;
  };
  std::vector<Saved> saved_;
};

// lp's order: LPDEST, PRINTER (not "lp"), the user's lpoptions, the system's, the server's.
TEST_F(CupsPrinterTest, DefaultDestinationIsTheOneLpWouldUse) {
  const test::TempDir home;
  const test::TempDir server_root;
  std::filesystem::create_directories(home / ".cups");
  const std::string user_file = home / ".cups/lpoptions";
  const std::string system_file = server_root / "lpoptions";
  struct Case {
    const char* what;
    const char* lpdest;
    const char* printer;
    const char* user_lpoptions;    // null: no file
    const char* system_lpoptions;  // null: no file
    bool server_default;           // the scheduler has one (zokserver)
    const char* queue;
  };
  const Case cases[] = {
      {"nothing anywhere", nullptr, nullptr, nullptr, nullptr, false, ""},
      {"LPDEST first", "zoklpdest", "zokprinter", "Default zokuser\n", "Default zoksystem\n", true, "zoklpdest"},
      {"then PRINTER", nullptr, "zokprinter", "Default zokuser\n", "Default zoksystem\n", true, "zokprinter"},
      {"LPDEST's instance is its queue", "zoklpdest/draft", "zokprinter", nullptr, nullptr, true, "zoklpdest"},
      {"PRINTER's instance is its queue", nullptr, "zokprinter/draft", nullptr, nullptr, true, "zokprinter"},
      {"PRINTER=lp chooses nothing", nullptr, "lp", "Default zokuser/draft\n", "Default zoksystem\n", true, "zokuser"},
      {"an empty LPDEST chooses nothing", "", nullptr, "Dest x\nDefault zokuser\n", nullptr, true, "zokuser"},
      {"the system's lpoptions", nullptr, nullptr, "Dest zokuser\n", "Default zoksystem\n", true, "zoksystem"},
      {"the server's default", nullptr, nullptr, nullptr, nullptr, true, "zokserver"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.server_default)
      admin("lpadmin -p zokserver -E -v socket://127.0.0.1:" + std::to_string(printer_server_.port()) +
            " && lpadmin -d zokserver");
    ScopedEnv env;
    env.set("HOME", home.path().string().c_str());
    env.set("CUPS_SERVERROOT", server_root.path().string().c_str());
    env.set("LPDEST", c.lpdest);
    env.set("PRINTER", c.printer);
    std::filesystem::remove(user_file);
    std::filesystem::remove(system_file);
    if (c.user_lpoptions) std::ofstream(user_file) << c.user_lpoptions;
    if (c.system_lpoptions) std::ofstream(system_file) << c.system_lpoptions;
    EXPECT_EQ(cups_default_destination(Timing{}).queue, c.queue);
  }
  // cups: without a queue is the default destination, and the bytes reach it.
  ScopedEnv env;
  env.set("HOME", home.path().string().c_str());
  env.set("CUPS_SERVERROOT", server_root.path().string().c_str());
  env.set("LPDEST", nullptr);
  env.set("PRINTER", nullptr);
  std::filesystem::remove(user_file);
  std::filesystem::remove(system_file);
  auto printer = open("cups:");
  ASSERT_TRUE(printer);
  EXPECT_EQ(printer->name(), "cups:zokserver");
  EXPECT_EQ(printer->status(), 0x90) << cupsd_.log();
  send_command(*printer, {15});
  EXPECT_EQ(printer_server_.jobs(1), (std::vector<Bytes>{{15}})) << cupsd_.log();
}

TEST_F(CupsPrinterTest, NoDefaultDestinationIsToldForCupsWithoutAQueue) {
  ScopedEnv env;
  const test::TempDir home;
  env.set("HOME", home.path().string().c_str());
  env.set("CUPS_SERVERROOT", home.path().string().c_str());
  env.set("LPDEST", nullptr);
  env.set("PRINTER", nullptr);
  std::string error;
  EXPECT_FALSE(open_printer("cups:", Timing{}, error));
  EXPECT_EQ(error.rfind("ZOKPRINT_PRINTER=cups:: there is no CUPS default destination", 0), 0u) << error;
}

}  // namespace
}  // namespace zok
