// zokprint: the printer control panel on a Linux terminal, and its command line.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/explain.h"
#include "app/fleet.h"
#include "app/json_output.h"
#include "app/program.h"
#include "pc/linux/linux_pc.h"
#include "pc/linux/printers/printer_transport.h"
#include "pc/linux/real_ids.h"
#include "pc/linux/sound/speaker.h"
#include "pc/linux/sys/timing.h"
#include "pc/linux/sys/trace.h"
#include "pc/linux/terminal/shown_setting.h"
#include "pc/linux/terminal/terminal.h"
#include "pc/pc.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sys/auxv.h>

// The leak checker looks at the end through ptrace, which a set-user or set-group id process
// does not allow: it would end such a run of the sanitizers' build with status 1. There the
// run goes without it.
extern "C" const char* __lsan_default_options() { return ::getauxval(AT_SECURE) != 0 ? "detect_leaks=0" : ""; }
#endif

namespace {

// What standard output did not take (a full disk, /dev/full) is told and fails the run, as in
// GNU tools: a script must not take a cut list for the whole one. A reader that went away
// (`| head`) wanted no more: the run fails without a word, as a tool that SIGPIPE ends does.
int stdout_checked(int status) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  if (errno != EPIPE) std::fprintf(stderr, "zokprint: standard output: %s\n", std::strerror(errno));
  return 1;
}

// --printers: each printer with its state, * before the one that would be used (listed
// first when it is none of the devices and queues found); with `json`, as one document.
int print_printers(zok::PrinterTransport& used, zok::ReachablePrinters& reachable, bool json) {
  std::vector<zok::PrinterReport> reports;
  std::size_t used_at = 0;
  for (const zok::ReachablePrinter& printer : reachable.finish(used)) {
    if (printer.used) used_at = reports.size();
    reports.push_back({zok::shown_setting(printer.name), printer.ready, zok::shown_setting(printer.state)});
  }
  std::string out;
  if (json) {
    out = zok::printers_json(reports, used_at);
  } else {
    for (std::size_t i = 0; i < reports.size(); ++i) {
      out += (i == used_at ? "* " : "  ") + reports[i].printer + ": " + reports[i].reason + "\n";
    }
  }
  std::fputs(out.c_str(), stdout);
  return stdout_checked(0);
}

int run_panel(std::unique_ptr<zok::PrinterTransport> printer, const zok::Timing& timing) {
  std::string error;
  auto terminal = zok::Terminal::open(zok::panel_title(*printer, false), error);
  if (!terminal) {
    std::fprintf(stderr, "zokprint: %s\n", error.c_str());
    return 2;
  }
  int status = 0;
  std::string end_message;
  {
    zok::LinuxPc pc(std::move(terminal), std::move(printer), zok::Speaker::open(timing));
    status = zok::run_program(pc);
    end_message = pc.end_message();
  }
  // After the terminal has been given back.
  std::fputs(end_message.c_str(), stderr);
  return status;
}

// The printers -P and -d name, in order, or the one found as lp finds one; false, with the
// reason, at the first setting that cannot work (before any printer is asked).
bool open_printers(const std::vector<zok::CommandLine::Printer>& named, const zok::Timing& timing,
                   std::vector<std::unique_ptr<zok::PrinterTransport>>& printers, std::string& error) {
  if (named.empty()) {
    printers.push_back(zok::find_printer(nullptr, "", timing, error));
    return printers.back() != nullptr;
  }
  for (const zok::CommandLine::Printer& printer : named) {
    printers.push_back(zok::find_printer(printer.setting.c_str(), printer.given_as, timing, error));
    if (!printers.back()) return false;
  }
  return true;
}

// --status and --send, for each printer at once on a PC of its own.
// `wait_s`: what is left of --wait.
int drive_printers(const zok::CommandLine& line, double wait_s, const std::vector<zok::ChosenCommand>& chosen,
                   std::vector<std::unique_ptr<zok::PrinterTransport>> printers, const zok::Timing& timing) {
  std::vector<std::unique_ptr<zok::LinuxPc>> pcs;
  std::vector<zok::FleetPrinter> fleet;
  for (auto& printer : printers) {
    zok::PrinterTransport& transport = *printer;
    const zok::PrinterLink link{[&transport] { return zok::shown_setting(transport.name()); },
                                [&transport] { return zok::shown_setting(transport.state()); },
                                [&transport] {
                                  // A CUPS job's id, as lp tells it, as soon as the job is made.
                                  const bool delivered = transport.deliver();
                                  if (const std::string receipt = transport.job_receipt(); !receipt.empty()) {
                                    std::printf("%s\n", zok::shown_setting(receipt).c_str());
                                    std::fflush(stdout);
                                  }
                                  return delivered;
                                }};
    pcs.push_back(std::make_unique<zok::LinuxPc>(nullptr, std::move(printer), zok::Speaker::open(timing)));
    // In the trace each printer by its place among the -P options, where there are several.
    if (printers.size() > 1) pcs.back()->trace_as("printer " + std::to_string(pcs.size()));
    // The checks end with the wait, also one that would take its own few seconds. A wait of
    // more than thirty years is as long as it takes.
    if (line.action == zok::CommandLine::Action::send && wait_s > 0 && wait_s < 1e9) {
      pcs.back()->end_checks_by(
          std::chrono::steady_clock::now() +
          std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(wait_s)));
    }
    fleet.push_back({pcs.back().get(), link});
  }
  std::string out;
  std::string err;
  const int status = line.action == zok::CommandLine::Action::status
                         ? zok::fleet_status(fleet, line.json, out)
                         : zok::fleet_send(fleet, chosen, wait_s, line.chirp, out, err);
  std::fputs(out.c_str(), stdout);
  std::fputs(err.c_str(), stderr);
  return stdout_checked(status);
}

}  // namespace

int main(int argc, char* argv[]) {
  // --wait counts from here: finding the printer is part of the run it bounds (a CUPS server
  // that is slow to say whether it has the queue).
  const auto started = std::chrono::steady_clock::now();
  // The program needs no rights of its own: installed set-user-ID or set-group-ID, it has
  // only the user's before it reads a setting or an argument.
  if (!zok::drop_to_real_ids()) {
    std::fputs("zokprint: cannot give up the set-user or set-group id it is installed with\n", stderr);
    return 2;
  }
  // A printer pipe or socket whose reader goes away is a failed send, not the end of the panel.
  std::signal(SIGPIPE, SIG_IGN);
  zok::CommandLine line;
  std::string error;
  if (!zok::parse_command_line(argc, argv, zok::shown_setting, line, error)) {
    std::fprintf(stderr, "zokprint: %s; try zokprint --help\n", error.c_str());
    return 2;
  }
  using Action = zok::CommandLine::Action;
  switch (line.action) {
    case Action::help: std::fputs(zok::help_text().c_str(), stdout); return stdout_checked(0);
    case Action::version: std::fputs(zok::version_text().c_str(), stdout); return stdout_checked(0);
    case Action::list:
      std::fputs((line.json ? zok::command_list_json() : zok::command_list()).c_str(), stdout);
      return stdout_checked(0);
    case Action::explain: return zok::explain_files(line.files, zok::shown_setting, stdout, stderr);
    default: break;
  }
  // ZOKPRINT_TRACE=FILE: every byte to and from the terminal and the printer goes into FILE.
  if (const char* trace = std::getenv("ZOKPRINT_TRACE"); trace && *trace && !zok::open_trace(trace, error)) {
    std::fprintf(stderr, "zokprint: ZOKPRINT_TRACE=%s: %s\n", zok::shown_setting(trace).c_str(), error.c_str());
    return 2;
  }
  // A script gets the whole list or nothing: every name is checked before the printer is opened.
  std::vector<zok::ChosenCommand> chosen;
  if (!zok::choose_commands(line.commands, zok::shown_setting, chosen, error)) {
    std::fprintf(stderr, "zokprint: %s\n", error.c_str());
    return 2;
  }
  zok::Timing timing{};
  // --send --wait: a job queued behind another may take that long to print too (a day at most,
  // which is as long as it takes).
  const double wait_s = std::min(line.wait_s, 86400.0);
  timing.cups_job = std::max(
      timing.cups_job, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(wait_s)));
  // --printers: the CUPS queues are asked for while the printer in use is found and asked.
  std::optional<zok::ReachablePrinters> reachable;
  if (line.action == Action::printers) reachable.emplace(timing);
  std::vector<std::unique_ptr<zok::PrinterTransport>> printers;
  if (!open_printers(line.printers, timing, printers, error)) {
    std::fprintf(stderr, "zokprint: %s\n", error.c_str());
    return 2;
  }
  if (line.action == Action::panel) return run_panel(std::move(printers.front()), timing);
  if (line.action == Action::printers) return print_printers(*printers.front(), *reachable, line.json);
  const double waited_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return drive_printers(line, std::max(0.0, line.wait_s - waited_s), chosen, std::move(printers), timing);
}
