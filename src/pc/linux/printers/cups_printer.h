#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/linux/printers/child_call.h"
#include "pc/linux/printers/child_worker.h"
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

// What a status check of a queue found.
struct CupsCheck {
  std::uint8_t status = 0;     // as cups_status gives it; 0x09 when there is no answer or no such queue
  std::string words;           // the status in words, then the queue's state and reasons
  bool no_such_queue = false;  // the server answered that it has no queue of that name
  bool no_libcups = false;     // libcups could not be loaded to ask: the words say why
};

struct CupsJob {
  int id = 0;  // 0: the server made no job
  std::uint8_t status = 0;
  std::string words;              // why it did not print
  std::optional<CupsCheck> then;  // for a job that printed, the queue's state as it left it
};

// The requests about one queue, each made in one child process (ChildWorker) that keeps its
// connection to the server from one request to the next. The child loads libcups for itself:
// the program, which does not, stays small and quick to fork. Every wait goes through `waiter`.
class CupsSession {
 public:
  CupsSession(CupsDestination destination, const Timing& timing);

  // The queue's state. `job_of_ours`, when not 0, is a job we sent: busy until the server has
  // done with it, and then set to 0. The whole check has timing.cups_request, whatever the
  // server does.
  CupsCheck status(int& job_of_ours, Waiter& waiter = plain_waiter());

  // One command's bytes as one raw job, named after them (job_name), and the wait for it to
  // be printed: 0x90 when it was; 0x11 (busy, time-out) when it was not within timing.cups_job
  // and has been cancelled (a job that the server finished before the cancel took is printed);
  // 0x08 when the server refused or aborted it; 0x09 when it cannot be reached. A job the
  // server may have made without saying so by the deadline is looked for by its name and
  // cancelled. It ends within a request's time, the job's and a request's again (and one more
  // to cancel a job cut short), whatever the server does.
  CupsJob print(std::span<const std::uint8_t> bytes, Waiter& waiter = plain_waiter());

 private:
  CupsDestination destination_;
  Timing timing_;
  ChildWorker worker_;
};

// A status check and a print, each in a session of its own.
CupsCheck cups_queue_status(const CupsDestination& destination, const Timing& timing, int& job_of_ours,
                            Waiter& waiter = plain_waiter());
CupsJob cups_print(const CupsDestination& destination, std::span<const std::uint8_t> bytes, const Timing& timing,
                   Waiter& waiter = plain_waiter());

// The destination as a setting names it: cups:QUEUE, or cups:QUEUE@HOST:PORT.
std::string cups_name(const CupsDestination& destination);

// The destination lp would print to, and where that choice came from.
struct CupsDefault {
  std::string queue;         // empty: none
  std::string origin;        // for messages: "LPDEST=epson", "/home/u/.cups/lpoptions: Default epson"
  bool from_server = false;  // the server's own default: a name on that server, never a setting
  std::string problem;       // with no queue: why the server could not tell its default; empty when it has none
};

// LPDEST, PRINTER, the Default line of ~/.cups/lpoptions, of lpoptions in CUPS's configuration
// folder (CUPS_SERVERROOT, /etc/cups), then the default of the user's server. libcups is
// loaded only when the server is asked.
CupsDefault cups_default_destination(const Timing& timing);

// A queue of the user's server as --printers shows it.
struct ListedQueue {
  std::string name;     // the server's name for it, as it came
  std::string state;    // as a status check tells it; for a name CUPS would refuse, why it was not asked
  bool ready = false;   // what the check found
  bool usable = false;  // a name CUPS accepts: one that may be the printer in use
};

// The queues of the user's server (CUPS_SERVER, client.conf or the local scheduler) with their
// states, from one request, asked from the moment this is made so that the program may do
// something else meanwhile; `finish` has them by timing.cups_request from then, whatever the
// server does. None without libcups or an answer.
class CupsQueueList {
 public:
  explicit CupsQueueList(const Timing& timing);
  std::vector<ListedQueue> finish(Waiter& waiter = plain_waiter());

 private:
  Waiter::Clock::time_point end_;
  std::unique_ptr<ChildRun> run_;
};

// `where` is QUEUE or QUEUE@SERVER, the server as HOST[:PORT] or [IPv6][:PORT]; without a
// QUEUE, the default destination (cups_default_destination, or the given server's default).
// The QUEUE may name an instance, QUEUE/INSTANCE, as lp takes it: that is the queue.
// A queue that the server says it does not have is an error, as a malformed one is; a server
// that does not answer is not (the queue is then not ready).
std::unique_ptr<PrinterTransport> open_cups_printer(std::string_view where, const Timing& timing, std::string& error);

// The default destination that cups_default_destination found; the error names its origin.
std::unique_ptr<PrinterTransport> open_cups_default(const CupsDefault& found, const Timing& timing, std::string& error);

}  // namespace zok
