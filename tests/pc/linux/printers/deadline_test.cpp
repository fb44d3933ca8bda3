// Every exchange with a printer or a CUPS server ends by its deadline, whatever the server
// does: answers one byte at a time, takes the connection and says nothing, resets it, or
// never answers the connection at all.
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "pc/linux/printers/cups_printer.h"
#include "pc/linux/printers/tcp_printer.h"
#include "support/loopback_listener.h"
#include "support/temp_dir.h"

namespace zok {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using test::LoopbackListener;
using test::SilentHost;

// Short, but long enough that a loopback connect and a forked request finish in time under the
// sanitizers on a loaded machine (100 ms was not: a resetting server read as not answering).
constexpr Timing short_timing{.tcp_exchange = std::chrono::milliseconds(300),
                              .cups_request = std::chrono::milliseconds(300),
                              .cups_job = std::chrono::milliseconds(300)};
// A loaded machine's scheduling on top of a deadline; a trickling server talks for 4 s.
constexpr auto slack = std::chrono::milliseconds(1500);

TEST(Deadline, NoServerHoldsAnExchangePastItsDeadline) {
  LoopbackListener trickling;
  trickling.set_mode(LoopbackListener::Mode::trickle);
  LoopbackListener stalling;
  stalling.set_mode(LoopbackListener::Mode::stall);
  LoopbackListener resetting;
  resetting.set_mode(LoopbackListener::Mode::reset);
  SilentHost silent;
  const auto at = [](std::uint16_t port) { return HostPort{"127.0.0.1", port}; };
  const auto queue_status = [&](std::uint16_t port) {
    std::string error;
    auto printer = open_printer(("cups:zok@127.0.0.1:" + std::to_string(port)).c_str(), short_timing, error);
    EXPECT_TRUE(printer) << error;
    return printer ? printer->status() : std::uint8_t{0};
  };
  const Bytes command{0x1B, 0x40};
  const auto tcp = short_timing.tcp_exchange;
  const auto cups = short_timing.cups_request;
  const auto job = short_timing.cups_request + short_timing.cups_job + short_timing.cups_request;
  struct Case {
    const char* name;
    std::function<std::uint8_t()> exchange;
    std::uint8_t status;
    std::chrono::milliseconds deadline;
  };
  const Case cases[] = {
      {"socket printer that trickles", [&] { return tcp_deliver(at(trickling.port()), command, tcp); }, 0x11, tcp},
      {"socket printer that stalls", [&] { return tcp_deliver(at(stalling.port()), command, tcp); }, 0x11, tcp},
      {"socket printer that resets", [&] { return tcp_deliver(at(resetting.port()), command, tcp); }, 0x08, tcp},
      {"socket printer that never answers", [&] { return tcp_deliver(at(silent.port()), command, tcp); }, 0x09, tcp},
      {"CUPS server that trickles, status", [&] { return queue_status(trickling.port()); }, 0x09, cups},
      {"CUPS server that stalls, status", [&] { return queue_status(stalling.port()); }, 0x09, cups},
      {"CUPS server that resets, status", [&] { return queue_status(resetting.port()); }, 0x09, cups},
      {"CUPS server that never answers, status", [&] { return queue_status(silent.port()); }, 0x09, cups},
      {"CUPS server that trickles, job",
       [&] {
         return cups_print({"zok", at(trickling.port())}, command, short_timing).status;
       },
       0x09, job},
      {"CUPS server that stalls, job",
       [&] {
         return cups_print({"zok", at(stalling.port())}, command, short_timing).status;
       },
       0x09, job},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = Clock::now();
    EXPECT_EQ(int{c.exchange()}, c.status);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    EXPECT_LT(took, c.deadline + slack) << took.count() << " ms";
  }
}

// Sets up, in this process, a network of its own with only the loopback, whose name server
// (127.0.0.1:53, named by a resolv.conf mounted over the system's) never answers. Nothing of it
// is seen outside the process.
std::string with_silent_name_server(const std::string& resolv_conf, int& dns) {
  if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "mount private";
  if (::mount(resolv_conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) return "mount resolv.conf";
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq lo{};
  std::strcpy(lo.ifr_name, "lo");
  lo.ifr_flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING;
  if (::ioctl(s, SIOCSIFFLAGS, &lo) != 0) return "loopback up";
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return "bind 53";
  dns = s;  // takes the queries and answers none
  return "";
}

// A printer named by a host name: the resolver's own wait for a name server that does not
// answer (five seconds, twice, by default) is no excuse to hold the panel past the deadline.
TEST(Deadline, ANameServerThatNeverAnswersHoldsNoExchangePastItsDeadline) {
  if (::geteuid() != 0) GTEST_SKIP() << "run as root: the check makes a network namespace of its own";
  test::TempDir dir;
  const std::string resolv_conf = dir / "resolv.conf";
  std::ofstream(resolv_conf) << "nameserver 127.0.0.1\noptions timeout:5 attempts:2\n";
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    int dns = -1;
    std::string told = with_silent_name_server(resolv_conf, dns);
    if (told.empty()) {
      const auto start = Clock::now();
      const int status = tcp_probe({"printer.zok.test", 9100}, short_timing.tcp_exchange);
      const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
      told = "status " + std::to_string(status) +
             (took < short_timing.tcp_exchange + slack ? " in time" : " after " + std::to_string(took.count()) + " ms");
    }
    ::_exit(::write(pipe_fds[1], told.data(), told.size()) > 0 ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  char buffer[256];
  const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
  ::close(pipe_fds[0]);
  ::waitpid(child, nullptr, 0);
  const std::string told(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
  if (!told.starts_with("status")) GTEST_SKIP() << "no private network here: " << told;
  EXPECT_EQ(told, "status 9 in time");
}

}  // namespace
}  // namespace zok
