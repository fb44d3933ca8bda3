// Placeholder until this transport lands.
#include "pc/linux/tcp_printer.h"

namespace zok {
std::unique_ptr<PrinterTransport> open_tcp_printer(std::string_view, std::string& error) {
  error = "this printer transport is not built yet";
  return nullptr;
}
}  // namespace zok
