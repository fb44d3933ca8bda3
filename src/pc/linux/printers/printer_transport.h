#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/linux/sys/timing.h"
#include "pc/linux/sys/waiter.h"
#include "pc/pc.h"

namespace zok {

class CupsQueueList;

// The road to the printer behind the BIOS printer service. Statuses are in the BIOS layout
// (pc/pc.h: bios_status). A transport may hold the bytes of one command and deliver them together;
// `deliver` is called before the program next waits for anything and before it exits.
class PrinterTransport {
 public:
  virtual ~PrinterTransport() = default;
  virtual std::uint8_t status() = 0;
  virtual std::uint8_t init() = 0;
  virtual std::uint8_t send(std::uint8_t byte) = 0;
  // Whether the bytes held reached the printer (the file or device took them, the socket
  // printer closed its end, the CUPS job completed); true when none were held.
  virtual bool deliver() = 0;
  // Which printer this is, as a setting would name it: "/dev/usb/lp0", "cups:epson".
  virtual std::string name() const = 0;
  // What the program tells on standard error at its end about this printer, a line or
  // nothing: the transport's destructor tells it, and a signal that ends the program tells the
  // one last asked for. Only a transport that keeps bytes it could not write has something.
  virtual std::string end_message() const { return {}; }
  // What the last status read found, in words: "ready", "off line", "refused"; for a CUPS
  // queue its state and reasons. Empty before the first read.
  virtual std::string state() const = 0;
  // The printer and why the last status read found it not ready, with control characters made
  // harmless: "/dev/usb/lp0 was not ready: off or not there".
  virtual std::string not_ready_line() const;
  // What lp would print for the job of the last delivery ("request id is epson-12 (1 file(s))"),
  // for a transport that makes jobs; empty otherwise.
  virtual std::string job_receipt() const { return {}; }

  // What the transport's waits go through (for a slow printer, a connection, a job): the
  // program's own, which reads the keyboard meanwhile. Until it is set, they only wait.
  void wait_through(Waiter& waiter) { waiter_ = &waiter; }

 protected:
  Waiter& waiter() const { return *waiter_; }

 private:
  Waiter* waiter_ = &plain_waiter();
};

// The transport that a setting of ZOKPRINT_PRINTER names (null or empty: the printer found
// as lp finds one, see find_printer). A malformed setting, or a printer that is there but
// cannot be used (no permission), gives null and the reason. The transport waits for its
// printer as long as `timing` says.
std::unique_ptr<PrinterTransport> open_printer(const char* setting, const Timing& timing, std::string& error);

// The printer to use: the one -P names (`option`, null when not given, given as `given_as`:
// "-P ", "-d ", "--printer="), else the one ZOKPRINT_PRINTER names, else /dev/lp0 or
// /dev/usb/lp0 if one exists, else the CUPS destination lp would use (LPDEST, PRINTER, the
// user's lpoptions default, the server's default), else none: a printer that is never ready.
// Messages name where the setting came from.
std::unique_ptr<PrinterTransport> find_printer(const char* option, std::string_view given_as, const Timing& timing,
                                               std::string& error);

struct ReachablePrinter {
  std::string name;    // as a setting names it; a queue's name as its server gave it
  std::string state;   // what its status read found, in words
  bool ready = false;  // what its status read found
  bool used = false;   // the printer in use
};

// The printers this machine can reach, each with its state: the lp and usblp devices that
// exist, then the queues of the user's CUPS server (CUPS_SERVER, client.conf or the local
// scheduler), all of them from one request that goes out as this is made, so that the
// printer in use can be found and asked meanwhile: the whole list takes about one request's
// time.
class ReachablePrinters {
 public:
  explicit ReachablePrinters(const Timing& timing);
  ~ReachablePrinters();
  ReachablePrinters(const ReachablePrinters&) = delete;
  ReachablePrinters& operator=(const ReachablePrinters&) = delete;

  // The list, with `used` (asked now) marked, first when it is none of them.
  std::vector<ReachablePrinter> finish(PrinterTransport& used);

 private:
  Timing timing_;
  std::unique_ptr<CupsQueueList> queues_;
};

}  // namespace zok
