#pragma once

#include <string_view>

#include "commands/command.h"
#include "screen/panel.h"

namespace zok {

// A command that carries a number: once the printer is ready, a one-line window on the
// bottom rows between the two columns asks for it with the text; then the bytes before, the
// number's low byte and the bytes after go out, and the chirp confirms them.
void number_prompt(Panel& p, int left, int right, std::string_view text, const Bytes& before, const Bytes& after);

}  // namespace zok
