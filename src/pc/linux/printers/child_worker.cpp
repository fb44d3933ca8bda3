#include "pc/linux/printers/child_worker.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace zok {

namespace {
// Requests and parts go as frames: the length, then the bytes. An empty frame ends an answer.
std::string frame(std::string_view bytes) {
  const auto size = static_cast<std::uint32_t>(bytes.size());
  std::string out(reinterpret_cast<const char*>(&size), sizeof size);
  out.append(bytes);
  return out;
}

// The child's side, which blocks: false once the parent is gone.
bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool receive_all(int fd, char* into, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::recv(fd, into, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    into += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool receive_frame(int fd, std::string& bytes) {
  std::uint32_t size = 0;
  if (!receive_all(fd, reinterpret_cast<char*>(&size), sizeof size)) return false;
  bytes.resize(size);
  return receive_all(fd, bytes.data(), size);
}

void serve(int fd, const ChildWorker::Work& work) {
  const ChildWorker::Tell tell = [fd](std::string_view part) {
    if (!part.empty()) send_all(fd, frame(part));
  };
  std::string request;
  while (receive_frame(fd, request)) {
    work(request, tell);
    if (!send_all(fd, frame(""))) return;
  }
}
}  // namespace

ChildWorker::~ChildWorker() { stop(); }

bool ChildWorker::start() {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  UniqueFd parent_end(ends[0]);
  UniqueFd child_end(ends[1]);
  const pid_t child = start_child([&] {
    parent_end = UniqueFd();  // for the child to see the parent's end close
    serve(child_end.get(), work_);
  });
  if (child < 0) return false;
  ::fcntl(parent_end.get(), F_SETFL, O_NONBLOCK);
  child_ = child;
  socket_ = std::move(parent_end);
  return true;
}

void ChildWorker::stop() {
  if (child_ < 0) return;
  ::kill(child_, SIGKILL);
  reap_child(child_);
  child_ = -1;
  socket_ = UniqueFd();
}

ChildCall ChildWorker::ask(std::string_view request, Waiter::Clock::time_point end, Waiter& waiter) {
  // One that ended on its own (it cannot have: it waits for requests until it is killed) is
  // made anew.
  if (int status = 0; child_ >= 0 && ::waitpid(child_, &status, WNOHANG) == child_) {
    child_ = -1;
    socket_ = UniqueFd();
  }
  ChildCall call;
  if (child_ < 0 && !start()) return call;
  if (send_request(request, end, waiter)) call = read_answer(end, waiter);
  if (!call.finished) stop();  // it is late, or it died
  return call;
}

bool ChildWorker::send_request(std::string_view request, Waiter::Clock::time_point end, Waiter& waiter) {
  const std::string out = frame(request);
  std::string_view unsent = out;
  while (!unsent.empty()) {
    const ssize_t n = ::send(socket_.get(), unsent.data(), unsent.size(), MSG_NOSIGNAL);
    if (n > 0) {
      unsent.remove_prefix(static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EINTR && (errno != EAGAIN || waiter.wait(socket_.get(), POLLOUT, end) == 0))) {
      return false;
    }
  }
  return true;
}

namespace {
// Moves the whole frames at the start of `received` to the answer; true once its end has come.
bool take_frames(std::string& received, ChildCall& call) {
  while (received.size() >= sizeof(std::uint32_t)) {
    std::uint32_t size = 0;
    std::memcpy(&size, received.data(), sizeof size);
    if (received.size() - sizeof size < size) return false;
    if (size == 0) return true;
    call.output.append(received, sizeof size, size);
    received.erase(0, sizeof size + size);
  }
  return false;
}
}  // namespace

ChildCall ChildWorker::read_answer(Waiter::Clock::time_point end, Waiter& waiter) {
  ChildCall call;
  std::string received;
  while (!take_frames(received, call)) {
    char buffer[4096];
    const ssize_t n = ::recv(socket_.get(), buffer, sizeof buffer, 0);
    if (n > 0) {
      received.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EINTR && (errno != EAGAIN || waiter.wait(socket_.get(), POLLIN, end) == 0))) {
      return call;
    }
  }
  call.finished = true;
  return call;
}

}  // namespace zok
