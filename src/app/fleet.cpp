#include "app/fleet.h"

#include <functional>
#include <system_error>
#include <thread>
#include <vector>

#include "app/json_output.h"

namespace zok {

namespace {
// Runs work(i) for each i below count, each in a thread of its own, and returns when all have
// ended. One runs in the caller's thread; so does one for which no thread can be had.
void at_once(std::size_t count, const std::function<void(std::size_t)>& work) {
  if (count == 1) return work(0);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < count; ++i) {
    try {
      threads.emplace_back(work, i);
    } catch (const std::system_error&) {
      work(i);
    }
  }
  for (std::thread& thread : threads) thread.join();
}
}  // namespace

int fleet_status(std::span<const FleetPrinter> printers, bool json, std::string& out) {
  std::vector<PrinterReport> reports(printers.size());
  at_once(printers.size(), [&](std::size_t i) { reports[i] = ask_printer(*printers[i].pc, printers[i].link); });
  bool all_ready = true;
  for (const PrinterReport& report : reports) all_ready = all_ready && report.ready;
  out.clear();
  if (json) {
    out = reports.size() == 1 ? printer_json(reports[0]) : printers_json(reports);
  } else {
    for (const PrinterReport& report : reports) out += report.printer + ": " + report.reason + "\n";
  }
  return all_ready ? 0 : 1;
}

int fleet_send(std::span<const FleetPrinter> printers, std::span<const ChosenCommand> commands, double wait_s,
               bool chirp, std::string& out, std::string& err) {
  std::vector<int> statuses(printers.size());
  std::vector<std::string> told(printers.size());
  at_once(printers.size(), [&](std::size_t i) {
    statuses[i] = send_commands(*printers[i].pc, commands, wait_s, chirp, printers[i].link, told[i]);
  });
  int status = 0;
  out.clear();
  err.clear();
  for (std::size_t i = 0; i < printers.size(); ++i) {
    if (statuses[i] != 0) {
      err += told[i];
      status = 1;
    } else if (printers.size() > 1) {
      out += printers[i].link.name() + ": sent\n";
    }
  }
  return status;
}

}  // namespace zok
