#include "pc/linux/printers/printer_transport.h"

#include <glob.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string_view>

#include "pc/linux/printers/cups_printer.h"
#include "pc/linux/printers/device_printer.h"
#include "pc/linux/printers/file_printer.h"
#include "pc/linux/printers/tcp_printer.h"
#include "pc/linux/terminal/shown_setting.h"

namespace zok {

namespace {
// The printer devices tried when no printer is named, in this order.
constexpr const char* first_devices[] = {"/dev/lp0", "/dev/usb/lp0"};

// No printer at all: every status read says not ready, and sends go nowhere.
class NoPrinter final : public PrinterTransport {
 public:
  std::uint8_t status() override {
    asked_ = true;
    return bios_status::io_error;
  }
  std::uint8_t init() override { return bios_status::io_error; }
  std::uint8_t send(std::uint8_t) override { return bios_status::io_error; }
  bool deliver() override { return false; }
  std::string name() const override { return "no printer"; }
  std::string state() const override {
    if (!asked_) return "";
    return "none was found: " + std::string(places);
  }
  std::string not_ready_line() const override { return "no printer was found: " + std::string(places); }

 private:
  static constexpr std::string_view places =
      "no -P, no ZOKPRINT_PRINTER, no /dev/lp0 or /dev/usb/lp0, no CUPS destination";
  bool asked_ = false;
};

bool exists(const char* path) {
  struct stat st {};
  return ::stat(path, &st) == 0;
}

// What a setting may be, for the messages that refuse one.
constexpr std::string_view printer_forms =
    "a device path (/dev/usb/lp0), file:PATH, socket://HOST[:PORT], tcp:HOST:PORT, cups:[QUEUE][@SERVER] or a CUPS "
    "queue's name";

// A name as lp -d and lpr -P take it, QUEUE[/INSTANCE][@SERVER], where QUEUE is printable
// ASCII without blanks or any of / \ ? ' " # : @ (so a scheme is no queue) and is not . or ..
// (a relative path is no queue either), at most 127 characters.
bool bare_queue(std::string_view value) {
  const std::string_view queue = value.substr(0, value.find_first_of("/@"));
  if (queue.empty() || queue.size() > 127 || queue == "." || queue == "..") return false;
  for (char c : queue) {
    if (c <= ' ' || c >= 127 || std::string_view("\\?'\"#:").find(c) != std::string_view::npos) return false;
  }
  return true;
}

// `origin` says where the setting came from, for the messages: "ZOKPRINT_PRINTER=" or "-P ".
std::unique_ptr<PrinterTransport> open_setting(std::string_view value, std::string_view origin, const Timing& timing,
                                               std::string& error) {
  struct Scheme {
    std::string_view prefix;
    std::unique_ptr<PrinterTransport> (*open)(std::string_view where, const Timing& timing, std::string& error);
  };
  constexpr Scheme schemes[] = {
      {"file:", open_file_printer},
      {"tcp:", open_tcp_printer},
      {"socket://", open_socket_printer},
      {"cups:", open_cups_printer},
  };
  if (value.empty()) {
    error = std::string(origin) + "\"\" names no printer: give " + std::string(printer_forms) +
            ", or leave it out for the printer found as lp finds one";
    return nullptr;
  }
  for (const Scheme& scheme : schemes) {
    if (!value.starts_with(scheme.prefix)) continue;
    auto printer = scheme.open(value.substr(scheme.prefix.size()), timing, error);
    if (!printer) error.insert(0, origin);
    return printer;
  }
  if (value.starts_with("/")) return open_device_printer(value, origin, timing, error);
  if (bare_queue(value)) {
    auto printer = open_cups_printer(value, timing, error);
    if (!printer) error.insert(0, origin);
    return printer;
  }
  error = std::string(origin) + shown_setting(value) + " is not a printer: give " + std::string(printer_forms);
  return nullptr;
}
}  // namespace

std::string PrinterTransport::not_ready_line() const {
  return shown_setting(name()) + " was not ready: " + shown_setting(state());
}

std::unique_ptr<PrinterTransport> open_printer(const char* setting, const Timing& timing, std::string& error) {
  if (setting == nullptr || *setting == '\0') return find_printer(nullptr, timing, error);
  return open_setting(setting, "ZOKPRINT_PRINTER=", timing, error);
}

std::unique_ptr<PrinterTransport> find_printer(const char* option, const Timing& timing, std::string& error) {
  if (option != nullptr) return open_setting(option, "-P ", timing, error);
  if (const char* setting = std::getenv("ZOKPRINT_PRINTER"); setting && *setting) {
    return open_setting(setting, "ZOKPRINT_PRINTER=", timing, error);
  }
  for (const char* path : first_devices) {
    if (exists(path)) return open_device_printer(path, "", timing, error);
  }
  // A machine without CUPS, or whose CUPS has no destination, has no printer: no error.
  const std::string queue = cups_default_queue(timing);
  if (!queue.empty()) {
    auto printer = open_cups_printer(queue, timing, error);
    if (printer) return printer;
    error = "the CUPS default destination " + error;
    return nullptr;
  }
  return std::make_unique<NoPrinter>();
}

std::vector<std::string> reachable_printers(const Timing& timing) {
  std::vector<std::string> found;
  for (const char* pattern : {"/dev/lp[0-9]*", "/dev/usb/lp[0-9]*"}) {
    glob_t matches{};
    if (::glob(pattern, 0, nullptr, &matches) == 0) {
      for (std::size_t i = 0; i < matches.gl_pathc; ++i) found.emplace_back(matches.gl_pathv[i]);
    }
    ::globfree(&matches);
  }
  for (const std::string& queue : cups_queues(timing)) found.push_back("cups:" + queue);
  return found;
}

}  // namespace zok
