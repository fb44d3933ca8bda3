#pragma once

#include <chrono>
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
//
// The program says when it is about to wait: the thread is then woken with what changed, while
// the program is awake anyway, and queues the sound as far as the program's word goes, so that
// it needs no wake-up of its own while a tone sounds. A program that says nothing still gets its
// sound on time, at the cost of the thread waking by itself.
class Speaker {
 public:
  // Opens no device yet; silences alsa-lib's messages, which would land on the panel.
  static std::unique_ptr<Speaker> open(const Timing& timing);
  virtual ~Speaker() = default;
  virtual void port_out(std::uint16_t port, std::uint8_t value) = 0;
  virtual std::uint8_t port_in(std::uint16_t port) = 0;
  // The program waits until the moment and changes nothing before it: the sound until then is
  // known.
  virtual void waiting_until(std::chrono::steady_clock::time_point moment) = 0;
  // The program waits, for as long as it may: nothing is promised.
  virtual void waiting() = 0;
};

}  // namespace zok
