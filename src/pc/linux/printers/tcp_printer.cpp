#include "pc/linux/printers/tcp_printer.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "pc/linux/printers/child_call.h"
#include "pc/linux/printers/printer_status.h"
#include "pc/linux/sys/unique_fd.h"
#include "pc/linux/sys/write_all.h"
#include "pc/linux/terminal/shown_setting.h"

namespace zok {

namespace {
using Clock = Waiter::Clock;

constexpr std::uint8_t refused = bios_status::io_error;  // the host is there, the printer is not
constexpr std::uint8_t unreachable = bios_status::io_error | bios_status::time_out;
constexpr std::uint8_t not_taken = bios_status::selected | bios_status::time_out;

// Waits for `events` on fd until the deadline: false when it passed first. Errors and
// hang-ups show in the call that follows.
bool wait_for(int fd, short events, Clock::time_point deadline, Waiter& waiter) {
  return waiter.wait(fd, events, deadline) != 0;
}

struct Connection {
  UniqueFd fd;
  std::uint8_t status = unreachable;
};

// One of the printer's addresses, as the resolver hands it over.
struct Address {
  int family;
  int socktype;
  int protocol;
  socklen_t length;
  sockaddr_storage address;
};

void append_addresses(const addrinfo* found, std::vector<Address>& addresses) {
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    Address address{a->ai_family, a->ai_socktype, a->ai_protocol, a->ai_addrlen, {}};
    std::memcpy(&address.address, a->ai_addr, std::min<std::size_t>(a->ai_addrlen, sizeof address.address));
    addresses.push_back(address);
  }
}

// The printer's addresses. A name is looked up in a child process killed at the deadline: the
// resolver waits seconds for a name server that does not answer (five, twice, by default).
std::vector<Address> resolve(const HostPort& printer, Clock::time_point deadline, Waiter& waiter) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
  const std::string port = std::to_string(printer.port);
  std::vector<Address> addresses;
  addrinfo* found = nullptr;
  if (::getaddrinfo(printer.host.c_str(), port.c_str(), &hints, &found) == 0) {
    append_addresses(found, addresses);
    ::freeaddrinfo(found);
    return addresses;
  }
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  const ChildCall call = call_in_child(
      left,
      [&](int parent) {
        hints.ai_flags = AI_NUMERICSERV;
        if (::getaddrinfo(printer.host.c_str(), port.c_str(), &hints, &found) != 0) return;
        append_addresses(found, addresses);
        write_all(parent, std::string_view(reinterpret_cast<const char*>(addresses.data()),
                                           addresses.size() * sizeof(Address)));
      },
      waiter);
  if (!call.finished || call.output.size() < sizeof(Address)) return {};
  addresses.resize(call.output.size() / sizeof(Address));
  std::memcpy(addresses.data(), call.output.data(), addresses.size() * sizeof(Address));
  return addresses;
}

// Tries the printer's addresses in turn, all within the one deadline.
Connection connect_to(const HostPort& printer, Clock::time_point deadline, Waiter& waiter) {
  Connection result;
  for (const Address& a : resolve(printer, deadline, waiter)) {
    if (Clock::now() >= deadline) break;
    UniqueFd fd(::socket(a.family, a.socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.protocol));
    if (!fd) continue;
    int error = 0;
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&a.address), a.length) != 0) {
      error = errno;
      if (error == EINPROGRESS) {
        socklen_t size = sizeof error;
        if (!wait_for(fd.get(), POLLOUT, deadline, waiter)) {
          error = ETIMEDOUT;
        } else if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
          error = errno;
        }
      }
    }
    if (error == 0) return {std::move(fd), bios_status::ready};
    // A reset can come before the connection is seen to stand: the host answered and said no,
    // as a refusal does.
    result.status = error == ECONNREFUSED || error == ECONNRESET ? refused : unreachable;
  }
  return result;
}

// Hands every byte to the connection by the deadline.
std::uint8_t send_all(int fd, std::span<const std::uint8_t> bytes, Clock::time_point deadline, Waiter& waiter) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n >= 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return refused;  // the printer dropped the connection
    if (!wait_for(fd, POLLOUT, deadline, waiter)) return not_taken;
  }
  return bios_status::ready;
}

// The printer closes its end once it has taken everything; what it sends back meanwhile
// (some print servers report status that way) is read and dropped.
std::uint8_t wait_closed(int fd, Clock::time_point deadline, Waiter& waiter) {
  char back_channel[512];
  for (;;) {
    if (!wait_for(fd, POLLIN, deadline, waiter)) return not_taken;
    const ssize_t n = ::recv(fd, back_channel, sizeof back_channel, 0);
    if (n == 0) return bios_status::ready;
    if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return refused;
  }
}

// Each command's bytes go out on a connection of their own, opened when the program is
// about to wait, so that the printer sees one short job per command and no connection
// stays open while the user reads the menu.
class TcpPrinter final : public PrinterTransport {
 public:
  TcpPrinter(HostPort printer, std::chrono::milliseconds deadline)
      : printer_(std::move(printer)), deadline_(deadline) {}

  std::uint8_t status() override {
    const std::uint8_t status = tcp_probe(printer_, deadline_, waiter());
    state_ = words(status);
    return status;
  }
  std::uint8_t init() override { return bios_status::ready; }  // a socket printer has no reset line
  std::uint8_t send(std::uint8_t byte) override {
    held_.push_back(byte);
    return bios_status::ready;
  }
  bool deliver() override {
    if (held_.empty()) return true;
    // In the panel, bytes the printer did not take are lost unreported.
    const std::uint8_t status = tcp_deliver(printer_, held_, deadline_, waiter());
    held_.clear();
    if (status == bios_status::ready) return true;
    state_ = words(status);
    return false;
  }
  std::string name() const override { return "socket://" + host_port_text(printer_); }
  std::string state() const override { return state_; }

 private:
  static std::string words(std::uint8_t status) {
    switch (status) {
      case bios_status::ready: return "ready";
      case refused: return "refused";
      case not_taken: return "took no data by the deadline";
      default: return "no answer";
    }
  }

  HostPort printer_;
  std::chrono::milliseconds deadline_;
  std::vector<std::uint8_t> held_;
  std::string state_;
};
}  // namespace

std::uint8_t tcp_probe(const HostPort& printer, std::chrono::milliseconds deadline, Waiter& waiter) {
  return connect_to(printer, Clock::now() + deadline, waiter).status;
}

std::uint8_t tcp_deliver(const HostPort& printer, std::span<const std::uint8_t> bytes,
                         std::chrono::milliseconds deadline, Waiter& waiter) {
  const auto end = Clock::now() + deadline;
  const Connection connection = connect_to(printer, end, waiter);
  if (!connection.fd) return connection.status;
  const std::uint8_t sent = send_all(connection.fd.get(), bytes, end, waiter);
  if (sent != bios_status::ready) return sent;
  ::shutdown(connection.fd.get(), SHUT_WR);
  return wait_closed(connection.fd.get(), end, waiter);
}

std::unique_ptr<PrinterTransport> open_tcp_printer(std::string_view where, const Timing& timing, std::string& error) {
  auto printer = parse_host_port(where, 0, error);
  if (!printer) {
    error = shown_setting("tcp:" + std::string(where)) + ": " + error +
            ": give tcp:HOST:PORT or tcp:[IPv6]:PORT, such as tcp:192.168.1.20:9100";
    return nullptr;
  }
  return std::make_unique<TcpPrinter>(std::move(*printer), timing.tcp_exchange);
}

std::unique_ptr<PrinterTransport> open_socket_printer(std::string_view where, const Timing& timing,
                                                      std::string& error) {
  constexpr std::uint16_t appsocket_port = 9100;
  std::string_view peer = where.substr(0, where.find_first_of("/?"));
  std::optional<HostPort> printer;
  // A device URI may end in a slash; the AppSocket backend's options mean nothing here.
  if (peer.size() == where.size() || where.substr(peer.size()) == "/")
    printer = parse_host_port(peer, appsocket_port, error);
  else
    error = "a path or options after the host are not taken";
  if (!printer) {
    error = shown_setting("socket://" + std::string(where)) + ": " + error +
            ": give socket://HOST[:PORT] or socket://[IPv6][:PORT], such as socket://192.168.1.20";
    return nullptr;
  }
  return std::make_unique<TcpPrinter>(std::move(*printer), timing.tcp_exchange);
}

}  // namespace zok
