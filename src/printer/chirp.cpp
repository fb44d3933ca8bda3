#include "printer/chirp.h"

namespace zok {

void tick_delay(Panel& p, std::uint16_t count) {
  // The counter never wraps here, so an absolute target is safe across midnight as well.
  const std::uint64_t target = p.pc.ticks() + count;
  if (count != 0) p.pc.tick_wait(target);
}

void speaker_tone(Panel& p, std::uint16_t divisor, std::uint16_t ticks) {
  constexpr std::uint16_t timer_control = 0x43;
  constexpr std::uint16_t timer_channel2 = 0x42;
  constexpr std::uint16_t system_control = 0x61;
  // Channel 2, low byte then high byte, mode 3 (square wave), binary count.
  p.pc.port_out(timer_control, 0xB6);
  p.pc.port_out(timer_channel2, static_cast<std::uint8_t>(divisor & 0xFF));
  p.pc.port_out(timer_channel2, static_cast<std::uint8_t>(divisor >> 8));
  const std::uint8_t kept = p.pc.port_in(system_control);
  // Bit 0 opens the timer's gate, bit 1 connects it to the speaker.
  p.pc.port_out(system_control, static_cast<std::uint8_t>(kept | 0x03));
  tick_delay(p, ticks);
  p.pc.port_out(system_control, kept);
}

void done_chirp(Panel& p) {
  constexpr std::uint16_t divisors[] = {700, 650, 600, 550, 500};
  for (std::uint16_t divisor : divisors) speaker_tone(p, divisor, 1);
}

}  // namespace zok
