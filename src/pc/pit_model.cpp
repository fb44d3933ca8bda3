#include "pc/pit_model.h"

namespace zok {

namespace {
constexpr std::uint16_t channel2_port = 0x42;
constexpr std::uint16_t control_port = 0x43;
constexpr std::uint16_t system_control_port = 0x61;
// Port 0x61: bit 0 gates the timer's channel 2, bit 1 connects its output to the speaker
// (IBM PC/AT Technical Reference, system control port B).
constexpr std::uint8_t speaker_bits = 0x03;
}  // namespace

bool PitModel::port_out(std::uint16_t port, std::uint8_t value) {
  const std::uint32_t before = sounding_divisor();
  if (port == control_port) {
    // 8254 control word: bits 7-6 the counter, bits 5-4 the access (00 is a latch command,
    // which leaves the count alone), bits 3-1 the mode, bit 0 BCD (Intel 8254 data sheet).
    if ((value >> 6) == 2 && ((value >> 4) & 3) != 0) {
      access_ = static_cast<Access>(((value >> 4) & 3) - 1);
      high_next_ = false;
      loaded_ = false;  // a control word stops the counter until a new count is written
    }
  } else if (port == channel2_port) {
    switch (access_) {
      case Access::low:
        count_ = value;
        loaded_ = true;
        break;
      case Access::high:
        count_ = static_cast<std::uint16_t>(value << 8);
        loaded_ = true;
        break;
      case Access::low_then_high:
        if (high_next_) {
          count_ = static_cast<std::uint16_t>(pending_low_ | (value << 8));
          loaded_ = true;
        } else {
          pending_low_ = value;
        }
        high_next_ = !high_next_;
        break;
    }
  } else if (port == system_control_port) {
    port61_ = value;
  }
  return sounding_divisor() != before;
}

std::uint8_t PitModel::port_in(std::uint16_t port) const { return port == system_control_port ? port61_ : 0xFF; }

std::uint32_t PitModel::sounding_divisor() const {
  if ((port61_ & speaker_bits) != speaker_bits || !loaded_) return 0;
  return count_ == 0 ? 65536 : count_;
}

}  // namespace zok
