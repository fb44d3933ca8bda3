#pragma once

#include <cstdint>

namespace zok {

// What the PC's speaker does: the timer's channel 2 as the program programs it (ports 0x42,
// 0x43) and the system control port 0x61. It only tracks the ports and tells what is heard:
// the real speaker plays it, the simulated PC's tones are read from it.
class PitModel {
 public:
  // Returns whether what is heard changed with this write.
  bool port_out(std::uint16_t port, std::uint8_t value);
  std::uint8_t port_in(std::uint16_t port) const;

  // The divisor of the square wave that sounds now, or 0 while the speaker is silent.
  // A count of 0 is the timer's largest, 65536.
  std::uint32_t sounding_divisor() const;

 private:
  enum class Access : std::uint8_t { low, high, low_then_high };

  std::uint8_t port61_ = 0x30;
  Access access_ = Access::low_then_high;
  bool high_next_ = false;   // in low-then-high access, the next byte is the high one
  std::uint16_t count_ = 0;  // the count as loaded; 0 stands for 65536
  std::uint16_t pending_low_ = 0;
  bool loaded_ = false;  // a whole count has been written
};

}  // namespace zok
