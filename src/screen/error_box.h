#pragma once

#include <string_view>

#include "screen/panel.h"

namespace zok {

// The error box: a red box near the cursor with the message, a bell, a wait for one key.
int win_error(Panel& p, std::string_view message);

}  // namespace zok
