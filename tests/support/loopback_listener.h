#pragma once

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace zok::test {

// A raw socket printer on the loopback: it listens on a port the kernel picks and keeps what
// each connection brought, reading until the peer closes its end and then closing its own,
// as a print server does at the end of a job.
class LoopbackListener {
 public:
  enum class Mode {
    print,    // reads each connection to its end
    stall,    // accepts connections and never reads them nor closes them
    slow,     // as print, but takes a connection's bytes only two seconds after they came
    trickle,  // answers each connection one byte every 20 ms, an HTTP answer whose header never
              // ends, and closes it after 4 s; what it is sent is read and dropped
    reset,    // accepts each connection and resets it at once
  };

  // Port 0: one the kernel picks. A given port serves a printer that comes back.
  explicit LoopbackListener(int family = AF_INET, std::uint16_t port = 0);
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  std::uint16_t port() const { return port_; }
  void set_mode(Mode mode) { mode_ = mode; }
  // Waits until `count` connections have ended (or the timeout passed): their bytes in order.
  std::vector<std::vector<std::uint8_t>> jobs(std::size_t count, double timeout_s = 20) const;
  // Stops listening: connecting is refused from now on.
  void close();

 private:
  void run();
  void read_job(int fd);

  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<Mode> mode_{Mode::print};
  std::atomic<bool> stop_{false};
  std::vector<int> stalled_;
  struct Trickle {
    int fd;
    std::size_t sent;
    std::chrono::steady_clock::time_point started;
  };
  std::vector<Trickle> trickling_;
  void trickle();
  mutable std::mutex mutex_;
  mutable std::condition_variable ended_;
  std::vector<std::vector<std::uint8_t>> jobs_;
  std::thread thread_;
};

// A socket listening on 127.0.0.1 at a port the kernel picks, and that port, for the tests'
// own servers and relays.
int listen_on_loopback(std::uint16_t& port);
// A socket connected to 127.0.0.1 at `port`: a relay's way on to the server behind it.
int connect_on_loopback(std::uint16_t port);

// A loopback port that is bound but does not listen: connecting to it is refused.
class ClosedPort {
 public:
  ClosedPort();
  ~ClosedPort();
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
  std::uint16_t port() const { return port_; }

 private:
  int fd_;
  std::uint16_t port_ = 0;
};

// A host that never answers, a black hole on the loopback: a listener whose only backlog place
// is taken, so that the kernel drops every further connection request unanswered.
class SilentHost {
 public:
  SilentHost();
  ~SilentHost();
  SilentHost(const SilentHost&) = delete;
  SilentHost& operator=(const SilentHost&) = delete;
  std::uint16_t port() const { return port_; }

 private:
  int listen_fd_;
  int filler_;
  std::uint16_t port_ = 0;
};

}  // namespace zok::test
