#include "pc/linux/printers/printer_transport.h"

#include <sys/stat.h>

#include <string_view>

#include "pc/linux/printers/cups_printer.h"
#include "pc/linux/printers/device_printer.h"
#include "pc/linux/printers/file_printer.h"
#include "pc/linux/printers/tcp_printer.h"

namespace zok {

namespace {
// No printer at all: every status read says not ready, and sends go nowhere.
class NoPrinter final : public PrinterTransport {
 public:
  std::uint8_t status() override { return 0x08; }
  std::uint8_t init() override { return 0x08; }
  std::uint8_t send(std::uint8_t) override { return 0x08; }
  void deliver() override {}
};

bool exists(const char* path) {
  struct stat st{};
  return ::stat(path, &st) == 0;
}
}  // namespace

std::unique_ptr<PrinterTransport> open_printer(const char* setting, std::string& error) {
  if (setting == nullptr || *setting == '\0') {
    for (const char* path : {"/dev/lp0", "/dev/usb/lp0"}) {
      if (exists(path)) return open_device_printer(path, error);
    }
    return std::make_unique<NoPrinter>();
  }
  std::string_view value(setting);
  if (value.starts_with("file:")) return open_file_printer(value.substr(5), error);
  if (value.starts_with("tcp:")) return open_tcp_printer(value.substr(4), error);
  if (value.starts_with("cups:")) return open_cups_printer(value.substr(5), error);
  if (value.starts_with("/")) return open_device_printer(value, error);
  error = "ZOKPRINT_PRINTER=" + std::string(value) +
          " is not a printer: give a device path (/dev/usb/lp0), file:PATH, tcp:HOST:PORT or cups:QUEUE[@SERVER]";
  return nullptr;
}

}  // namespace zok
