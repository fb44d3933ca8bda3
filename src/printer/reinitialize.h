#pragma once

#include "screen/panel.h"

namespace zok {

// re-Initialize: resets the port and sends ESC @, the printer's power-on settings.
void reinitialize_printer(Panel& p);

}  // namespace zok
