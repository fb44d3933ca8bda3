/*
 * Builds JSON by plain string concatenation. Texts pass through json_string, which quotes and
 * escapes them, while true, false and null go in bare. One helper makes the members of a printer's
 * object, so the single object of printer_json and the array of printers_json carry the same keys
 * in the same order.
 */
#include "app/json_output.h"

#include <cstdint>

namespace zok {

namespace {
// The value must already be JSON text: the caller quotes strings, field adds quotes to the name
// only.
std::string field(std::string_view name, const std::string& value) { return json_string(name) + ": " + value; }

std::string printer_fields(const PrinterReport& report) {
  return field("printer", json_string(report.printer)) + ", " + field("ready", report.ready ? "true" : "false") + ", " +
         field("reason", json_string(report.reason)) + ", " +
         field("transport", json_string(transport_of(report.printer)));
}
}  // namespace

std::string json_string(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      out += "\\u00";
      out += hex[byte >> 4];
      out += hex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string transport_of(std::string_view printer) {
  struct Kind {
    std::string_view prefix, transport;
  };
  constexpr Kind kinds[] = {
      {"/", "device"}, {"file:", "file"}, {"socket://", "socket"}, {"tcp:", "socket"}, {"cups:", "cups"},
  };
  // No prefix here begins another one, so the order of the table does not change the answer.
  for (const Kind& kind : kinds) {
    if (printer.starts_with(kind.prefix)) return std::string(kind.transport);
  }
  return "none";
}

std::string command_list_json() {
  std::string text = "[";
  const char* separator = "\n";
  for (const ListedCommand& c : listed_commands()) {
    text += separator;
    separator = ",\n";
    text += "  {" + field("name", json_string(c.name)) + ", " + field("menu", json_string(c.menu)) + ", " +
            field("label", json_string(c.label)) + ", " + field("hot_key", json_string(c.hot_key)) + ", " +
            field("bytes_hex", json_string(c.bytes_hex)) + ", " +
            field("bytes_mnemonics", json_string(c.bytes_mnemonics)) + ", " +
            field("range", c.range == "-" ? "null" : json_string(c.range)) + "}";
  }
  return text + "\n]\n";
}

std::string printer_json(const PrinterReport& report) { return "{" + printer_fields(report) + "}\n"; }

std::string printers_json(std::span<const PrinterReport> printers, std::optional<std::size_t> used) {
  std::string text = "[";
  for (std::size_t i = 0; i < printers.size(); ++i) {
    text += i == 0 ? "\n" : ",\n";
    text += "  {" + printer_fields(printers[i]);
    // Without `used` the key is left out altogether; an index past the end would give every
    // printer false.
    if (used) text += ", " + field("used", i == *used ? "true" : "false");
    text += "}";
  }
  return text + (printers.empty() ? "]\n" : "\n]\n");
}

}  // namespace zok
