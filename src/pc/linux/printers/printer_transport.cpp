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
  // `cups_problem`: why the CUPS server could not tell its default destination, if it could not.
  explicit NoPrinter(const std::string& cups_problem)
      : places_("no -P, no ZOKPRINT_PRINTER, no /dev/lp0 or /dev/usb/lp0, " +
                (cups_problem.empty() ? "no CUPS destination" : "and " + cups_problem)) {}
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
    return "none was found: " + places_;
  }
  std::string not_ready_line() const override { return "no printer was found: " + places_; }

 private:
  std::string places_;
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

// `origin` says where the setting came from, for the messages: "ZOKPRINT_PRINTER=", "-P ", ...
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
  if (setting == nullptr || *setting == '\0') return find_printer(nullptr, "", timing, error);
  return open_setting(setting, "ZOKPRINT_PRINTER=", timing, error);
}

std::unique_ptr<PrinterTransport> find_printer(const char* option, std::string_view given_as, const Timing& timing,
                                               std::string& error) {
  if (option != nullptr) return open_setting(option, given_as, timing, error);
  if (const char* setting = std::getenv("ZOKPRINT_PRINTER"); setting && *setting) {
    return open_setting(setting, "ZOKPRINT_PRINTER=", timing, error);
  }
  for (const char* path : first_devices) {
    if (exists(path)) return open_device_printer(path, "", timing, error);
  }
  // A machine without CUPS, or whose CUPS has no destination, has no printer: no error.
  const CupsDefault found = cups_default_destination(timing);
  if (!found.queue.empty()) return open_cups_default(found, timing, error);
  return std::make_unique<NoPrinter>(found.problem);
}

ReachablePrinters::ReachablePrinters(const Timing& timing)
    : timing_(timing), queues_(std::make_unique<CupsQueueList>(timing)) {}

ReachablePrinters::~ReachablePrinters() = default;

std::vector<ReachablePrinter> ReachablePrinters::finish(PrinterTransport& used) {
  const std::string used_name = used.name();
  std::vector<ReachablePrinter> found;
  for (const char* pattern : {"/dev/lp[0-9]*", "/dev/usb/lp[0-9]*"}) {
    glob_t matches{};
    if (::glob(pattern, 0, nullptr, &matches) == 0) {
      for (std::size_t i = 0; i < matches.gl_pathc; ++i) found.push_back({matches.gl_pathv[i], "", false, false});
    }
    ::globfree(&matches);
  }
  for (ReachablePrinter& device : found) {
    if (device.name == used_name) continue;
    std::string error;
    auto printer = open_device_printer(device.name, "", timing_, error);
    device.ready = printer && printer->status() == bios_status::ready;
    device.state = printer ? printer->state() : error;
  }
  const bool used_ready = used.status() == bios_status::ready;
  // A queue whose name CUPS would refuse is never the one in use, whatever it spells.
  std::vector<bool> may_be_used(found.size(), true);
  for (ListedQueue& queue : queues_->finish()) {
    found.push_back({"cups:" + queue.name, std::move(queue.state), queue.ready, false});
    may_be_used.push_back(queue.usable);
  }
  bool listed = false;
  for (std::size_t i = 0; i < found.size(); ++i) {
    found[i].used = may_be_used[i] && found[i].name == used_name;
    if (found[i].used) {
      found[i].state = used.state();
      found[i].ready = used_ready;
    }
    listed = listed || found[i].used;
  }
  if (!listed) found.insert(found.begin(), {used_name, used.state(), used_ready, true});
  return found;
}

}  // namespace zok
