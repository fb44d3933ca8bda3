/*
 * Turns a printer's network setting into a host and a port, and such a pair back into text.
 * Parsing takes the host first, bracketed or plain, and leaves the rest, colon included, to one
 * port check that both forms share. Only a bracketed host is checked as an address; a plain one
 * must just be non-empty and free of colons.
 */
#include "pc/linux/printers/host_port.h"

#include <arpa/inet.h>

#include "pc/linux/terminal/shown_setting.h"

namespace zok {

namespace {
bool is_ipv6_address(const std::string& text) {
  in6_addr address{};
  return ::inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

// The port after the colon: 1 to 65535 in decimal.
std::optional<std::uint16_t> parse_port(std::string_view digits) {
  // Five digits keep the value to 99999 at most, so it cannot overflow before the range check;
  // "00080" still reads as 80.
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}
}  // namespace

std::optional<HostPort> parse_host_port(std::string_view text, std::uint16_t default_port, std::string& error) {
  HostPort peer;
  std::string_view after_host;
  if (text.starts_with('[')) {
    const auto close = text.find(']');
    if (close == std::string_view::npos) {
      error = "the IPv6 address has no closing bracket";
      return std::nullopt;
    }
    peer.host = text.substr(1, close - 1);
    if (!is_ipv6_address(peer.host)) {
      error = "\"" + shown_setting(peer.host) + "\" in brackets is not an IPv6 address";
      return std::nullopt;
    }
    after_host = text.substr(close + 1);
    if (!after_host.empty() && !after_host.starts_with(':')) {
      error = "the IPv6 address in brackets must be followed by :PORT";
      return std::nullopt;
    }
  } else {
    // Splitting at the last colon leaves one in the host of an unbracketed IPv6 address ("fe80::1"
    // gives "fe80:"), which the check below catches.
    const auto colon = text.rfind(':');
    peer.host = text.substr(0, colon);
    if (colon != std::string_view::npos) after_host = text.substr(colon);
    if (peer.host.find(':') != std::string::npos) {
      error = "an IPv6 address goes in brackets, as in [" + shown_setting(peer.host) + "]:PORT";
      return std::nullopt;
    }
    if (peer.host.empty()) {
      error = "no host is named";
      return std::nullopt;
    }
  }
  // Only a missing colon takes the default: "host:" arrives here as ":" and fails as an empty
  // port.
  if (after_host.empty()) {
    if (default_port == 0) {
      error = "no port is given";
      return std::nullopt;
    }
    peer.port = default_port;
    return peer;
  }
  const auto port = parse_port(after_host.substr(1));
  if (!port) {
    error = "the port \"" + shown_setting(after_host.substr(1)) + "\" is not a number from 1 to 65535";
    return std::nullopt;
  }
  peer.port = *port;
  return peer;
}

std::string host_port_text(const HostPort& peer) {
  // The parser lets a colon into the host only for IPv6.
  const bool ipv6 = peer.host.find(':') != std::string::npos;
  return (ipv6 ? "[" + peer.host + "]" : peer.host) + ":" + std::to_string(peer.port);
}

}  // namespace zok
