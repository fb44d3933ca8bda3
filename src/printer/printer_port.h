#pragma once

#include <cstdint>

#include "screen/panel.h"

namespace zok {

// The printer port operations on the first parallel printer. Each returns the status byte.
std::uint8_t prn_status(Panel& p);
std::uint8_t prn_init(Panel& p);
// Sends the low byte of the value.
std::uint8_t prn_send(Panel& p, std::uint16_t value);

// One status read: whether the printer is ready, which it is when the status reads exactly 0x90.
bool prn_ready(Panel& p);

// The readiness check before every command: the error box until the printer is ready.
void prn_wait_ready(Panel& p);

}  // namespace zok
