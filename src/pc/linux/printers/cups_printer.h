#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/linux/printers/host_port.h"
#include "pc/linux/printers/printer_transport.h"
#include "pc/linux/sys/timing.h"
#include "pc/linux/sys/waiter.h"

namespace zok {

// A queue of a CUPS server.
struct CupsDestination {
  std::string queue;
  std::optional<HostPort> server;  // none: the user's own server (CUPS_SERVER, client.conf)
};

// The queue's state as a status byte (cups_status), 0x09 when the server cannot be reached
// or has no such queue. `job_of_ours`, when not 0, is a job we sent: busy until the server
// has done with it, and then set to 0.
// `words` tells the state: the status in words, then the queue's state and reasons. The whole
// check has timing.cups_request, whatever the server does; the wait goes through `waiter`.
std::uint8_t cups_queue_status(const CupsDestination& destination, const Timing& timing, int& job_of_ours,
                               std::string& words, Waiter& waiter = plain_waiter());

struct CupsJob {
  int id = 0;  // 0: the server made no job
  std::uint8_t status = 0;
};

// One command's bytes as one raw job, named after them (job_name), and the wait for it to
// be printed: 0x90 when it was; 0x11 (busy, time-out) when it was not within timing.cups_job
// and has been cancelled; 0x08 when the server refused or aborted it; 0x09 when it cannot be
// reached. It ends within a request's time, the job's and a request's again, whatever the
// server does; the wait goes through `waiter`.
CupsJob cups_print(const CupsDestination& destination, std::span<const std::uint8_t> bytes, const Timing& timing,
                   Waiter& waiter = plain_waiter());

// The destination as a setting names it: cups:QUEUE, or cups:QUEUE@HOST:PORT.
std::string cups_name(const CupsDestination& destination);

// The queue lp would print to: LPDEST, PRINTER, the Default line of ~/.cups/lpoptions, of
// lpoptions in CUPS's configuration folder (CUPS_SERVERROOT, /etc/cups), then the default of
// the user's server. Empty when there is none; libcups is loaded only when the server is asked.
std::string cups_default_queue(const Timing& timing);

// The queues of the user's server (CUPS_SERVER, client.conf or the local scheduler); none
// without libcups or a server.
std::vector<std::string> cups_queues(const Timing& timing);

// `where` is QUEUE or QUEUE@SERVER, the server as HOST[:PORT] or [IPv6][:PORT]; without a
// QUEUE, the default destination (cups_default_queue, or the given server's default). The
// QUEUE may name an instance, QUEUE/INSTANCE, as lp takes it: that is the queue.
std::unique_ptr<PrinterTransport> open_cups_printer(std::string_view where, const Timing& timing, std::string& error);

}  // namespace zok
