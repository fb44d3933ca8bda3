/*
 * Waits for a ready printer before sending anything, and chirps after the last byte.
 */
#include "printer/reinitialize.h"

#include "printer/chirp.h"
#include "printer/printer_port.h"

namespace zok {

void reinitialize_printer(Panel& p) {
  prn_wait_ready(p);
  prn_init(p);
  prn_send(p, 0x1B);
  prn_send(p, 0x40);
  done_chirp(p);
}

}  // namespace zok
