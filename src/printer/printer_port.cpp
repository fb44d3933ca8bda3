#include "printer/printer_port.h"

#include "pc/pc.h"
#include "screen/error_box.h"

namespace zok {

std::uint8_t prn_status(Panel& p) { return p.pc.printer(PrinterFunction::status, 0); }

std::uint8_t prn_init(Panel& p) { return p.pc.printer(PrinterFunction::init, 0); }

std::uint8_t prn_send(Panel& p, std::uint16_t value) {
  return p.pc.printer(PrinterFunction::send, static_cast<std::uint8_t>(value & 0xFF));
}

bool prn_ready(Panel& p) {
  // Not busy and selected, nothing else: the whole byte is compared, not a mask.
  return prn_status(p) == bios_status::ready;
}

void prn_wait_ready(Panel& p) {
  while (!prn_ready(p)) win_error(p, " Make sure printer is ON and ON LINE! ");
}

}  // namespace zok
