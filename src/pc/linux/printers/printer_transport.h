#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace zok {

// The road to the printer behind the BIOS printer service. Statuses are in the BIOS layout
// (ready = 0x90). A transport may hold the bytes of one command and deliver them together;
// `deliver` is called before the program next waits for anything and before it exits.
class PrinterTransport {
 public:
  virtual ~PrinterTransport() = default;
  virtual std::uint8_t status() = 0;
  virtual std::uint8_t init() = 0;
  virtual std::uint8_t send(std::uint8_t byte) = 0;
  virtual void deliver() = 0;
};

// The transport that ZOKPRINT_PRINTER names (null: unset). A malformed setting, or a
// printer that is there but cannot be used (no permission), gives null and the reason.
std::unique_ptr<PrinterTransport> open_printer(const char* setting, std::string& error);

}  // namespace zok
