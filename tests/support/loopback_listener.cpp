/*
 * Socket fixtures on the loopback for tests of code that prints over a network: a listener that
 * treats its connections in one of several ways, a port that refuses, and a host that never
 * answers. LoopbackListener works on one thread, whose run() polls in short steps, accepts a
 * connection and handles it by the mode in force at that moment. Finished jobs reach the test
 * through jobs_, guarded by mutex_, and ended_ wakes the waiter. The lists of stalled and trickled
 * connections have no lock: they belong to the thread until close() has joined it.
 */
#include "support/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>

namespace zok::test {

namespace {
constexpr int poll_step_ms = 20;  // how soon the thread sees that it is to stop
constexpr auto slow_printer_pause = std::chrono::seconds(2);
constexpr auto trickle_step = std::chrono::milliseconds(20);
constexpr auto trickle_time = std::chrono::seconds(4);

// Byte n of the trickled answer: a status line, then one header line after another.
char trickled(std::size_t n) {
  constexpr std::string_view status = "HTTP/1.1 200 OK\r\n";
  constexpr std::string_view header = "X-Wait: 1\r\n";
  return n < status.size() ? status[n] : header[(n - status.size()) % header.size()];
}
}  // namespace

LoopbackListener::LoopbackListener(int family, std::uint16_t port) {
  listen_fd_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  EXPECT_GE(listen_fd_, 0);
  // Lets a given port be bound again while connections of an earlier listener on it linger in
  // TIME_WAIT.
  const int on = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_storage address{};
  socklen_t size = 0;
  if (family == AF_INET6) {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
    v6.sin6_family = AF_INET6;
    v6.sin6_addr = in6addr_loopback;
    v6.sin6_port = htons(port);
    size = sizeof v6;
  } else {
    auto& v4 = reinterpret_cast<sockaddr_in&>(address);
    v4.sin_family = AF_INET;
    v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    v4.sin_port = htons(port);
    size = sizeof v4;
  }
  EXPECT_EQ(::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), size), 0) << "bind: " << std::strerror(errno);
  EXPECT_EQ(::listen(listen_fd_, 16), 0);
  // With port 0 the number exists only after bind, so it is read back from the socket.
  EXPECT_EQ(::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size), 0);
  port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                                   : reinterpret_cast<sockaddr_in&>(address).sin_port);
  // Started last, since run() uses listen_fd_ from its first step.
  thread_ = std::thread([this] { run(); });
}

LoopbackListener::~LoopbackListener() {
  // Joins the thread before the lists are walked, as run() adds to them and trickle() erases from
  // them.
  close();
  for (int fd : stalled_) ::close(fd);
  for (const Trickle& t : trickling_) ::close(t.fd);
}

void LoopbackListener::close() {
  // The order matters: the thread is joined before the descriptor is closed, so it never polls a
  // number that has been given to something else. A second call does nothing, so the destructor
  // may follow an explicit close().
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
  listen_fd_ = -1;
}

std::vector<std::vector<std::uint8_t>> LoopbackListener::jobs(std::size_t count, double timeout_s) const {
  std::unique_lock lock(mutex_);
  // A timeout returns too, with fewer than `count` jobs, so callers check the size.
  ended_.wait_for(lock, std::chrono::duration<double>(timeout_s), [&] { return jobs_.size() >= count; });
  return jobs_;
}

void LoopbackListener::run() {
  while (!stop_) {
    trickle();
    pollfd pfd{listen_fd_, POLLIN, 0};
    // The timeout leads back to the loop's head, where stop_ is seen and trickled connections get
    // their next byte though nobody connects.
    if (::poll(&pfd, 1, poll_step_ms) <= 0) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    switch (mode_) {
      // read_job holds the thread until the connection ends, so jobs are taken one at a time and
      // kept in the order they were accepted.
      case Mode::print:
      case Mode::slow: read_job(fd); break;
      case Mode::stall: stalled_.push_back(fd); break;
      case Mode::trickle: trickling_.push_back({fd, 0, std::chrono::steady_clock::now()}); break;
      case Mode::reset: {
        const linger abort{1, 0};  // close with a reset instead of the orderly end
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        ::close(fd);
        break;
      }
    }
  }
}

void LoopbackListener::trickle() {
  const auto now = std::chrono::steady_clock::now();
  std::erase_if(trickling_, [&](Trickle& t) {
    char ignored[4096];
    // Linux answers a close with unread bytes by a reset, so they are taken out first.
    while (::recv(t.fd, ignored, sizeof ignored, MSG_DONTWAIT) > 0) {
    }
    bool open = now - t.started < trickle_time;
    // Byte number `sent` is due that many steps after the start: byte 0 at once, byte 5 after 100
    // ms. A call sends at most one byte to each connection.
    if (open && now >= t.started + trickle_step * static_cast<long>(t.sent)) {
      const char byte = trickled(t.sent++);
      open = ::send(t.fd, &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL) == 1;
    }
    if (!open) ::close(t.fd);
    return !open;
  });
}

void LoopbackListener::read_job(int fd) {
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[65536];
  while (!stop_) {
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, poll_step_ms) <= 0) continue;
    // MSG_PEEK leaves the byte in place for the recv below. The pause comes once a connection, and
    // not for one that closes without sending.
    if (mode_ == Mode::slow && bytes.empty() && ::recv(fd, buffer, 1, MSG_PEEK) > 0) {
      std::this_thread::sleep_for(slow_printer_pause);
    }
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  ::close(fd);
  // A connection that brought nothing counts as a job of no bytes, and one cut short by stop_
  // keeps what had come.
  const std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(bytes));
  ended_.notify_all();
}

// Holding the port bound keeps the kernel from handing it to another socket that asks for a free
// one.
ClosedPort::ClosedPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), size), 0);
  EXPECT_EQ(::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size), 0);
  port_ = ntohs(address.sin_port);
}

ClosedPort::~ClosedPort() { ::close(fd_); }

// The caller owns the returned descriptor and closes it.
int listen_on_loopback(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), size), 0);
  EXPECT_EQ(::listen(fd, 16), 0);
  EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
  port = ntohs(address.sin_port);
  return fd;
}

int connect_on_loopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  return fd;
}

SilentHost::SilentHost()
    : listen_fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)),
      filler_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  EXPECT_EQ(::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), size), 0);
  // Linux still lets one finished connection wait with a backlog of 0.
  EXPECT_EQ(::listen(listen_fd_, 0), 0);
  EXPECT_EQ(::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size), 0);
  port_ = ntohs(address.sin_port);
  // Nobody accepts this connection, so filler_ holds that one place until the destructor.
  EXPECT_EQ(::connect(filler_, reinterpret_cast<sockaddr*>(&address), size), 0);
}

SilentHost::~SilentHost() {
  ::close(filler_);
  ::close(listen_fd_);
}

}  // namespace zok::test
