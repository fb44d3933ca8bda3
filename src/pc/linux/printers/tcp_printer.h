#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "pc/linux/printers/host_port.h"
#include "pc/linux/printers/printer_transport.h"
#include "pc/linux/sys/timing.h"
#include "pc/linux/sys/waiter.h"

namespace zok {

// A raw socket printer (AppSocket, JetDirect: port 9100 and the like) has no status channel,
// so its status is what connecting to it shows.

// Connects and closes again at once, sending nothing: 0x90 when a connection can be made,
// 0x08 when it is refused, 0x09 when the host cannot be reached (no such name, no route, or
// no answer by the deadline). Its waits, and tcp_deliver's, go through `waiter`.
std::uint8_t tcp_probe(const HostPort& printer, std::chrono::milliseconds deadline, Waiter& waiter = plain_waiter());

// Sends one command's bytes on one connection, then closes its sending side and waits for
// the printer to close: the status of tcp_probe, or 0x11 (busy, time-out) when the printer
// has not taken them and closed by the deadline, as the BIOS reports a printer that stayed
// busy past its time-out.
std::uint8_t tcp_deliver(const HostPort& printer, std::span<const std::uint8_t> bytes,
                         std::chrono::milliseconds deadline, Waiter& waiter = plain_waiter());

// `where` is HOST:PORT or [IPv6]:PORT.
std::unique_ptr<PrinterTransport> open_tcp_printer(std::string_view where, const Timing& timing, std::string& error);
// What follows socket:// in a CUPS device URI: HOST[:PORT] or [IPv6][:PORT], port 9100 when none is given.
std::unique_ptr<PrinterTransport> open_socket_printer(std::string_view where, const Timing& timing, std::string& error);

}  // namespace zok
