#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/submenu.h"
#include "pc/pc.h"

namespace zok {

// What the arguments ask for. Without a command: the panel.
struct CommandLine {
  enum class Action { panel, help, version, status, list, send, printers, explain };
  Action action = Action::panel;
  // A printer the arguments name: the setting, and the option as given ("-P ", "-d ",
  // "--printer="), which the messages about the setting quote.
  struct Printer {
    std::string setting;
    std::string given_as;
  };
  std::vector<Printer> printers;      // -P, -d, --printer, in order; several for --status and --send
  std::vector<std::string> commands;  // --send's NAME[=N], in order
  std::vector<std::string> files;     // --explain's FILEs
  double wait_s = 0;                  // --wait
  bool chirp = false;                 // --chirp
  bool json = false;                  // --json
};

// How a message shows an argument it repeats: with its control characters made harmless.
using ShownArgument = std::string (*)(std::string_view argument);

// Reads the arguments as GNU tools do (getopt_long, options and names in any order). False,
// with the reason in one line, for an unknown option, a stray argument or a bad value.
bool parse_command_line(int argc, char* argv[], ShownArgument shown, CommandLine& line, std::string& error);

std::string help_text();
std::string version_text();

// A command of the five submenus as --list gives it: its name, its menu, its label, its hot
// key, its bytes in hex and as mnemonics, and for a prompt the range it asks for ("-" for the
// others; the prompt's value stands as n in the bytes).
struct ListedCommand {
  std::string name, menu, label, hot_key, bytes_hex, bytes_mnemonics, range;
};
std::vector<ListedCommand> listed_commands();

// Every command, one a line, its fields separated by tabs.
std::string command_list();

// A command as --send names it, with its value for a prompt.
struct ChosenCommand {
  const SubmenuItem* item;
  std::int16_t value = 0;
};

// Finds each NAME[=N] (names without regard to case, values as the panel's prompt reads
// them). False, with the reason, for an unknown name, a prompt without its value, a value
// that is no number or a value given to a command that takes none.
bool choose_commands(std::span<const std::string> names, ShownArgument shown, std::vector<ChosenCommand>& chosen,
                     std::string& error);

// What the command line needs of the printer beyond the PC's printer service.
struct PrinterLink {
  std::function<std::string()> name;   // as a setting names it
  std::function<std::string()> state;  // what the last status read or delivery found, in words
  std::function<bool()> deliver;       // sends what is held; whether it reached the printer
};

// What the readiness check found of a printer.
struct PrinterReport {
  std::string printer;  // as its link names it
  bool ready = false;
  std::string reason;  // its state in words
};
PrinterReport ask_printer(Pc& pc, const PrinterLink& printer);

// --status: "PRINTER: STATE" and a line end in `out`; 0 when the printer is ready, 1 when not.
int print_status(Pc& pc, const PrinterLink& printer, std::string& out);

// --send: for each command in order, the readiness check (asked again until the printer is
// ready or `wait_s` have passed since the start), the bytes, their delivery and, with
// `chirp`, the done chirp where the panel plays it. 0 when all were delivered; 1, with the
// line for standard error in `err` (the printer and the reason), when the printer was not
// ready or did not take them.
int send_commands(Pc& pc, std::span<const ChosenCommand> commands, double wait_s, bool chirp,
                  const PrinterLink& printer, std::string& err);

}  // namespace zok
