#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zok {

// A machine on the network and a TCP port on it, as a printer setting names them.
struct HostPort {
  std::string host;  // a name, an IPv4 address or an IPv6 address (without its brackets)
  std::uint16_t port = 0;
};

// Reads "HOST:PORT" or "[IPv6]:PORT"; with a default port the ":PORT" may be left out.
// A text that names no such peer gives nothing, and what is wrong with it in `error`.
std::optional<HostPort> parse_host_port(std::string_view text, std::uint16_t default_port, std::string& error);

// The peer as "HOST:PORT", an IPv6 address in brackets: "[::1]:631".
std::string host_port_text(const HostPort& peer);

}  // namespace zok
