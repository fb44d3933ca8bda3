#include "app/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <variant>

#include "commands/byte_mnemonic.h"
#include "commands/menus.h"
#include "printer/chirp.h"
#include "printer/printer_port.h"
#include "screen/panel.h"
#include "screen/scan_decimal.h"

namespace zok {

namespace {
// Values for the options that have only a long form.
enum LongOption : int { help = 256, version, status, list, send, wait, chirp, printers, explain, json };

constexpr option options[] = {
    {"printer", required_argument, nullptr, 'P'}, {"help", no_argument, nullptr, help},
    {"version", no_argument, nullptr, version},   {"status", no_argument, nullptr, status},
    {"list", no_argument, nullptr, list},         {"send", no_argument, nullptr, send},
    {"wait", required_argument, nullptr, wait},   {"chirp", no_argument, nullptr, chirp},
    {"printers", no_argument, nullptr, printers}, {"explain", no_argument, nullptr, explain},
    {"json", no_argument, nullptr, json},         {nullptr, 0, nullptr, 0},
};

// The long options that `start` abbreviates, when it abbreviates more than one and names
// none whole: such an abbreviation is what getopt_long refuses as ambiguous.
std::string long_options_beginning(std::string_view start) {
  std::string names;
  int count = 0;
  for (const option& o : options) {
    if (o.name == nullptr || !std::string_view(o.name).starts_with(start)) continue;
    if (o.name == start) return "";
    names += std::string(count++ == 0 ? "" : " or ") + "--" + o.name;
  }
  return count > 1 ? names : "";
}

// Seconds as a plain decimal number: digits with at most one point. strtod reads it once it
// has that form: the standard library's floating-point from_chars would bring the maths
// library into every run of the program, 300 KiB of memory at the main menu.
bool parse_seconds(std::string_view text, double& seconds) {
  bool digit = false;
  bool point = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (!digit) return false;
  const std::string number(text);
  char* end = nullptr;
  seconds = std::strtod(number.c_str(), &end);
  return end == number.c_str() + number.size() && std::isfinite(seconds);
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The panel's prompt ignores what follows the number; in a script that is a mistake, so the
// value must be a number and nothing else: blanks, a sign, digits, blanks.
bool whole_number(std::string_view text) {
  std::size_t i = 0;
  const auto blanks = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  };
  blanks();
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t digits = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == digits) return false;
  blanks();
  return i == text.size();
}

// The range a prompt's text names: " Enter number between 1 - 127 : " asks for 1-127.
std::string prompt_range(std::string_view text) {
  constexpr std::string_view before = "between ";
  const auto start = text.find(before);
  if (start == std::string_view::npos) return "-";
  std::string range;
  for (char c : text.substr(start + before.size(), text.find(':') - start - before.size())) {
    if (c != ' ') range += c;
  }
  return range;
}

std::string_view trimmed(std::string_view label) {
  while (label.ends_with(' ')) label.remove_suffix(1);
  return label;
}

std::string hex(std::uint8_t byte) {
  constexpr char digits[] = "0123456789abcdef";
  return {digits[byte >> 4], digits[byte & 0x0F]};
}

// The bytes in hex and as mnemonics, a prompt's value as n.
void describe_bytes(const SubmenuItem& item, std::string& in_hex, std::string& in_words) {
  const auto add = [&](const std::string& h, const std::string& w) {
    in_hex += (in_hex.empty() ? "" : " ") + h;
    in_words += (in_words.empty() ? "" : " ") + w;
  };
  if (const auto* command = std::get_if<Command>(&item.does)) {
    for (std::uint8_t byte : command->bytes) add(hex(byte), byte_mnemonic(byte));
  } else if (const auto* prompt = std::get_if<Prompt>(&item.does)) {
    for (std::uint8_t byte : prompt->before) add(hex(byte), byte_mnemonic(byte));
    add("n", "n");
    for (std::uint8_t byte : prompt->after) add(hex(byte), byte_mnemonic(byte));
  }
}

// Ticks of 65536/1193180 s, rounded up; a time too long to count in ticks is as long as
// it takes: the most ticks there are.
// Rounded up without the maths library's ceil, which clang calls where gcc works it out inline.
std::uint64_t ticks_of(double seconds) {
  constexpr auto most = std::numeric_limits<std::uint64_t>::max();
  const double ticks = seconds * 1193180.0 / 65536.0;
  if (ticks >= static_cast<double>(most)) return most;
  const auto whole = static_cast<std::uint64_t>(ticks);
  return static_cast<double>(whole) < ticks ? whole + 1 : whole;
}

void send_bytes(Panel& p, const ChosenCommand& chosen) {
  if (const auto* command = std::get_if<Command>(&chosen.item->does)) {
    for (std::uint8_t byte : command->bytes) prn_send(p, byte);
  } else if (const auto* prompt = std::get_if<Prompt>(&chosen.item->does)) {
    for (std::uint8_t byte : prompt->before) prn_send(p, byte);
    prn_send(p, static_cast<std::uint16_t>(chosen.value));
    for (std::uint8_t byte : prompt->after) prn_send(p, byte);
  }
}

// Several printers are asked and sent to at once; the panel drives one, --printers marks the
// one that would be used, and chirps from several printers at once would tell nothing.
bool several_printers_allowed(const CommandLine& line, std::string& error) {
  using Action = CommandLine::Action;
  if (line.printers.size() < 2) return true;
  if (line.action == Action::panel || line.action == Action::printers) {
    error = std::string(line.action == Action::panel ? "the panel" : "--printers") +
            " takes one printer; several go with --status and --send";
    return false;
  }
  if (line.chirp) {
    error = "--chirp goes with one printer";
    return false;
  }
  return true;
}

bool json_goes_with(CommandLine::Action action) {
  using Action = CommandLine::Action;
  return action == Action::status || action == Action::printers || action == Action::list;
}

bool chirps(const SubmenuItem& item) {
  const auto* command = std::get_if<Command>(&item.does);
  return command == nullptr || command->chirp;
}

// Why getopt_long refused the option it returned as `option` (':' or '?'): a value missing,
// a value given to an option that takes none, an ambiguous abbreviation, an unknown option.
std::string refused_option(int option, char* argv[], ShownArgument shown) {
  // getopt has stepped past a long option it could not take; a short one it names in optopt.
  const std::string_view element = argv[optind - 1];
  const bool long_form = element.starts_with("--");
  const std::string given(long_form ? element.substr(0, element.find('='))
                                    : "-" + std::string(1, static_cast<char>(optopt)));
  if (option == ':') return shown(given) + " needs a value";
  if (long_form && optopt != 0) return shown(given) + " takes no value";  // a known option, given one
  if (const std::string meant = long_form ? long_options_beginning(given.substr(2)) : ""; !meant.empty())
    return shown(given) + " is ambiguous: " + meant;
  return "unknown option " + shown(long_form ? element : given);
}

// The arguments after the options: command names for --send, files for --explain.
void take_operands(int argc, char* argv[], CommandLine& line) {
  for (int i = optind; i < argc; ++i) line.commands.emplace_back(argv[i]);
  if (line.action == CommandLine::Action::explain) line.files.swap(line.commands);
}

// Whether the options and operands given make sense together.
bool options_go_together(const CommandLine& line, bool wait_given, ShownArgument shown, std::string& error) {
  const bool sending = line.action == CommandLine::Action::send;
  if (!sending && !line.commands.empty()) {
    error = "\"" + shown(line.commands.front()) + "\" is not an option; command names follow --send";
    return false;
  }
  if (sending && line.commands.empty()) {
    error = "--send needs the names of the commands to send (zokprint --list names them)";
    return false;
  }
  if (line.json && !json_goes_with(line.action)) {
    error = "--json goes with --status, --printers and --list";
    return false;
  }
  if (!sending && (line.chirp || wait_given)) {
    error = std::string(line.chirp ? "--chirp" : "--wait") + " goes with --send";
    return false;
  }
  return several_printers_allowed(line, error);
}
}  // namespace

bool parse_command_line(int argc, char* argv[], ShownArgument shown, CommandLine& line, std::string& error) {
  line = CommandLine{};
  bool wait_given = false;
  optind = 0;  // glibc: start afresh, so that the arguments can be read more than once
  opterr = 0;  // the messages are ours
  for (;;) {
    // -d is lp's spelling of lpr's -P.
    int long_index = -1;
    const int option = getopt_long(argc, argv, ":P:d:", options, &long_index);
    if (option == -1) break;
    CommandLine::Action action = CommandLine::Action::panel;
    switch (option) {
      case 'P':
      case 'd':
        line.printers.push_back({optarg, long_index >= 0 ? "--printer=" : option == 'P' ? "-P " : "-d "});
        continue;
      case help: line.action = CommandLine::Action::help; return true;
      case version: line.action = CommandLine::Action::version; return true;
      case status: action = CommandLine::Action::status; break;
      case list: action = CommandLine::Action::list; break;
      case send: action = CommandLine::Action::send; break;
      case printers: action = CommandLine::Action::printers; break;
      case explain: action = CommandLine::Action::explain; break;
      case chirp: line.chirp = true; continue;
      case json: line.json = true; continue;
      case wait:
        if (!parse_seconds(optarg, line.wait_s)) {
          error = "--wait=" + shown(optarg) + ": give the seconds as a number, such as --wait=30";
          return false;
        }
        wait_given = true;
        continue;
      default: error = refused_option(option, argv, shown); return false;
    }
    if (line.action != CommandLine::Action::panel && line.action != action) {
      error = "give one of --status, --list, --send, --printers and --explain";
      return false;
    }
    line.action = action;
  }
  take_operands(argc, argv, line);
  return options_go_together(line, wait_given, shown, error);
}

std::string help_text() {
  return "Usage: zokprint [-P PRINTER]                     the panel\n"
         "   or: zokprint [-P PRINTER]... --send [--wait=SECONDS] [--chirp] NAME[=N]...\n"
         "   or: zokprint [-P PRINTER]... --status [--json]\n"
         "   or: zokprint [-P PRINTER] --printers [--json]\n"
         "   or: zokprint --explain [FILE]...\n"
         "   or: zokprint --list [--json] | --help | --version\n"
         "A control panel for Epson FX dot-matrix printers, and its commands for scripts.\n"
         "\n"
         "  -P, -d, --printer=PRINTER\n"
         "                         /dev/usb/lp0, file:PATH, socket://HOST[:PORT],\n"
         "                         tcp:HOST:PORT, cups:[QUEUE][@SERVER] or QUEUE; more\n"
         "                         than one for --status and --send, all asked at once\n"
         "      --send NAME[=N]... send the named commands in order, N where one is asked\n"
         "      --wait=SECONDS     with --send: ask again until the printer is ready\n"
         "      --chirp            with --send: the done chirp after each command\n"
         "      --status           the printer and its state; exit 1 when it is not ready\n"
         "      --list             the commands: name, menu, label, hot key, bytes, range\n"
         "      --printers         the printers this machine can reach, * the one used\n"
         "      --json             with --status, --printers, --list: one JSON document\n"
         "      --explain          the commands in the FILEs (print jobs, captures), or in\n"
         "                         standard input, each named with its offset\n"
         "      --help             show this help and exit\n"
         "      --version          show the version and exit\n"
         "\n"
         "Without -P the printer is ZOKPRINT_PRINTER, else /dev/lp0 or /dev/usb/lp0, else\n"
         "the CUPS destination lp would use (LPDEST, PRINTER, lpoptions, the server's).\n"
         "Exit status: 0 done; 1 a printer was not ready or did not take the bytes,\n"
         "or standard output took not all of the output; 2 a bad argument, setting or\n"
         "terminal.\n"
         "Example: zokprint --send page-length-lines=66 condensed-on && lp -o raw form\n";
}

std::string version_text() { return "zokprint (ZOK-Printer) " ZOK_VERSION "\n"; }

std::vector<ListedCommand> listed_commands() {
  std::vector<ListedCommand> listed;
  for (const PrinterMenu* menu : printer_menus()) {
    for (const SubmenuItem& item : menu->items) {
      if (item.name.empty()) continue;
      ListedCommand command{std::string(item.name), std::string(menu->frame.title), std::string(trimmed(item.label)),
                            std::string(1, item.hot_key)};
      describe_bytes(item, command.bytes_hex, command.bytes_mnemonics);
      const auto* prompt = std::get_if<Prompt>(&item.does);
      command.range = prompt ? prompt_range(prompt->text) : "-";
      listed.push_back(std::move(command));
    }
  }
  return listed;
}

std::string command_list() {
  std::string text;
  for (const ListedCommand& c : listed_commands()) {
    text += c.name + "\t" + c.menu + "\t" + c.label + "\t" + c.hot_key + "\t" + c.bytes_hex + "\t" + c.bytes_mnemonics +
            "\t" + c.range + "\n";
  }
  return text;
}

bool choose_commands(std::span<const std::string> names, ShownArgument shown, std::vector<ChosenCommand>& chosen,
                     std::string& error) {
  chosen.clear();
  for (const std::string& given : names) {
    const auto equals = given.find('=');
    const std::string_view name = std::string_view(given).substr(0, equals);
    const SubmenuItem* found = nullptr;
    for (const PrinterMenu* menu : printer_menus()) {
      for (const SubmenuItem& item : menu->items) {
        if (!item.name.empty() && same_name(item.name, name)) found = &item;
      }
    }
    if (found == nullptr) {
      error = "unknown command \"" + shown(name) + "\" (zokprint --list names them all)";
      return false;
    }
    ChosenCommand command{found};
    const auto* prompt = std::get_if<Prompt>(&found->does);
    if (prompt == nullptr && equals != std::string::npos) {
      error = std::string(found->name) + " takes no number";
      return false;
    }
    if (prompt != nullptr) {
      const std::string range = prompt_range(prompt->text);
      if (equals == std::string::npos) {
        error = std::string(found->name) + " needs a number: " + std::string(found->name) + "=N (" + range + ")";
        return false;
      }
      const std::string_view value = std::string_view(given).substr(equals + 1);
      if (!whole_number(value) || !scan_decimal(value, command.value)) {
        error = shown(given) + ": \"" + shown(value) + "\" is not a number (" + range + ")";
        return false;
      }
    }
    chosen.push_back(command);
  }
  return true;
}

PrinterReport ask_printer(Pc& pc, const PrinterLink& printer) {
  Panel p(pc);
  const bool ready = prn_ready(p);
  return {printer.name(), ready, printer.state()};
}

int print_status(Pc& pc, const PrinterLink& printer, std::string& out) {
  const PrinterReport report = ask_printer(pc, printer);
  out = report.printer + ": " + report.reason + "\n";
  return report.ready ? 0 : 1;
}

int send_commands(Pc& pc, std::span<const ChosenCommand> commands, double wait_s, bool chirp,
                  const PrinterLink& printer, std::string& err) {
  constexpr std::uint64_t poll_ticks = 9;  // about half a second
  Panel p(pc);
  const std::uint64_t start = pc.ticks();
  const std::uint64_t give_up = start + std::min(ticks_of(wait_s), std::numeric_limits<std::uint64_t>::max() - start);
  const auto fail = [&] {
    err = "zokprint: " + printer.name() + ": " + printer.state() + "\n";
    return 1;
  };
  for (const ChosenCommand& command : commands) {
    while (!prn_ready(p)) {
      const std::uint64_t now = pc.ticks();
      if (now >= give_up) return fail();
      pc.tick_wait(std::min(now + poll_ticks, give_up));
    }
    send_bytes(p, command);
    if (!printer.deliver()) return fail();
    if (chirp && chirps(*command.item)) done_chirp(p);
  }
  return 0;
}

}  // namespace zok
