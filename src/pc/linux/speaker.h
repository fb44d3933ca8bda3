#pragma once

#include <cstdint>
#include <memory>

namespace zok {

// The PC speaker on the sound card: the timer's channel 2 (ports 0x42, 0x43) and the
// control port 0x61. While both low bits of 0x61 are set a square wave at
// 1193180/divisor Hz plays on ALSA's default device.
class Speaker {
 public:
  static std::unique_ptr<Speaker> open();
  virtual ~Speaker() = default;
  virtual void port_out(std::uint16_t port, std::uint8_t value) = 0;
  virtual std::uint8_t port_in(std::uint16_t port) = 0;
};

}  // namespace zok
