#pragma once

#include <cstdint>
#include <memory>

#include "pc/linux/sys/timing.h"

namespace zok {

// The PC speaker on the sound card: the timer's channel 2 (ports 0x42, 0x43) and the
// control port 0x61. While both low bits of 0x61 are set a square wave at
// 1193180/divisor Hz plays on ALSA's default device, a short constant delay behind the
// program. The device is open only while the speaker sounds and for timing.sound_hold
// after; one playback thread, started with the first tone, feeds it and sleeps while the
// speaker is silent. Where there is no device the tones are silent.
class Speaker {
 public:
  // Opens no device yet; silences alsa-lib's messages, which would land on the panel.
  static std::unique_ptr<Speaker> open(const Timing& timing);
  virtual ~Speaker() = default;
  virtual void port_out(std::uint16_t port, std::uint8_t value) = 0;
  virtual std::uint8_t port_in(std::uint16_t port) = 0;
};

}  // namespace zok
