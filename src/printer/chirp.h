#pragma once

#include <cstdint>

#include "screen/panel.h"

namespace zok {

// The chirp is here, beside the printer's port, because it is the printer's answer: a command
// sent plays it, through the PC's speaker timer as every tone (pc/pit_model.h); the tones
// reach the sound card in pc/linux/sound (speaker.cpp, square_wave.cpp).

// Waits until the tick counter has advanced by count ticks.
void tick_delay(Panel& p, std::uint16_t count);
// Sounds the speaker at 1193180/divisor Hz for a number of ticks, then silences it.
void speaker_tone(Panel& p, std::uint16_t divisor, std::uint16_t ticks);
// The rising five-tone chirp that confirms a command.
void done_chirp(Panel& p);

}  // namespace zok
