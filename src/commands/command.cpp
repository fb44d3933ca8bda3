#include "commands/command.h"

#include "printer/chirp.h"
#include "printer/printer_port.h"

namespace zok {

void send_command(Panel& p, const Bytes& bytes, bool chirp) {
  prn_wait_ready(p);
  // Once ready, the bytes go out back to back; what each send reports is not looked at.
  for (std::uint8_t byte : bytes) prn_send(p, byte);
  if (chirp) done_chirp(p);
}

}  // namespace zok
