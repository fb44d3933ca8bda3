#pragma once

#include <span>
#include <string>

#include "app/command_line.h"
#include "pc/pc.h"

namespace zok {

// One of the printers the command line drives at once (-P given more than once): the PC that
// reaches it and its link.
struct FleetPrinter {
  Pc* pc;
  PrinterLink link;
};

// --status for every printer, all asked at once, each under its own deadline: one line each in
// `out` in the order given, or with `json` one object each (an array of them for several).
// 0 when every one is ready, 1 when not.
int fleet_status(std::span<const FleetPrinter> printers, bool json, std::string& out);

// --send to every printer at once, as send_commands sends to one: each printer that is ready
// (within the wait) gets the commands. For each printer that did not take them all, its line
// for standard error in `err`; with several printers, "PRINTER: sent" in `out` for each that
// did, in the order given. 0 when every one took every command, else 1.
int fleet_send(std::span<const FleetPrinter> printers, std::span<const ChosenCommand> commands, double wait_s,
               bool chirp, std::string& out, std::string& err);

}  // namespace zok
