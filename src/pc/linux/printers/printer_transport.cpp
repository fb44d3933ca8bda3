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
    return "none was found: no -P, no ZOKPRINT_PRINTER, no /dev/lp0 or /dev/usb/lp0, no CUPS destination";
  }

 private:
  bool asked_ = false;
};

bool exists(const char* path) {
  struct stat st {};
  return ::stat(path, &st) == 0;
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
  for (const Scheme& scheme : schemes) {
    if (!value.starts_with(scheme.prefix)) continue;
    auto printer = scheme.open(value.substr(scheme.prefix.size()), timing, error);
    if (!printer) error = std::string(origin) + error;
    return printer;
  }
  if (value.starts_with("/")) return open_device_printer(value, timing, error);
  error = std::string(origin) + shown_setting(value) +
          " is not a printer: give a device path (/dev/usb/lp0), file:PATH, socket://HOST[:PORT], tcp:HOST:PORT or "
          "cups:[QUEUE][@SERVER]";
  return nullptr;
}
}  // namespace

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
    if (exists(path)) return open_device_printer(path, timing, error);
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
