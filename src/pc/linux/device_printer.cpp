// Placeholder until this transport lands.
#include "pc/linux/device_printer.h"

namespace zok {
std::unique_ptr<PrinterTransport> open_device_printer(std::string_view, std::string& error) {
  error = "this printer transport is not built yet";
  return nullptr;
}
}  // namespace zok
