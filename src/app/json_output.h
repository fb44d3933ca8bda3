#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/command_line.h"

namespace zok {

// The command line's answers as JSON documents (--json), for scripts. Texts that come from
// outside (printer names, states) are handed in as messages show them; here they are only
// quoted.

// The text as a JSON string: quoted, with the quote, the backslash and control characters
// escaped.
std::string json_string(std::string_view text);

// How the command line reaches a printer it names: "device", "file", "socket", "cups", or
// "none" (no printer found).
std::string transport_of(std::string_view printer);

// --list --json: an array of the commands, each an object with the fields of --list, "range"
// null for the commands that take no number.
std::string command_list_json();

// --status --json: {"printer": ..., "ready": ..., "reason": ..., "transport": ...} on a line.
std::string printer_json(const PrinterReport& report);

// An array of those objects, one a line (--status with several printers); for --printers each
// with "used", true for the one at `used` (the printer that would be used).
std::string printers_json(std::span<const PrinterReport> printers, std::optional<std::size_t> used = std::nullopt);

}  // namespace zok
