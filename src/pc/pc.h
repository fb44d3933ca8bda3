#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pc/video.h"

namespace zok {

// The status byte of the BIOS printer service, bit by bit (bits 2 and 1 are unused), and the
// one value the readiness check takes: not busy and selected, nothing else.
namespace bios_status {
inline constexpr std::uint8_t not_busy = 0x80;
inline constexpr std::uint8_t acknowledge = 0x40;
inline constexpr std::uint8_t out_of_paper = 0x20;
inline constexpr std::uint8_t selected = 0x10;
inline constexpr std::uint8_t io_error = 0x08;
inline constexpr std::uint8_t time_out = 0x01;
inline constexpr std::uint8_t ready = not_busy | selected;
}  // namespace bios_status

// Functions of the BIOS printer service, in the numbers the service uses.
enum class PrinterFunction : std::uint8_t { send = 0, init = 1, status = 2 };

// The machine the panel runs on: the parts of a PC with DOS that the program uses. The real
// one (pc/linux) stands on a terminal, a printer transport, the sound card and the clock;
// the simulated one (pc/sim) is scripted by the tests.
class Pc {
 public:
  virtual ~Pc() = default;

  // Text video memory and the cursor.
  virtual Video& video() = 0;

  // Whether a block of this many bytes can be had from the heap now. Window saves and
  // screen copies ask before they take memory, so that running out is a result, not a crash.
  virtual bool mem_available(std::size_t bytes) = 0;

  // The keyboard: waits for the next key (scan code high, character low) and throws away
  // every key typed ahead.
  virtual std::uint16_t key_wait() = 0;
  virtual void key_discard() = 0;

  // The BIOS printer service on the first parallel port: returns the status byte
  // (bios_status).
  virtual std::uint8_t printer(PrinterFunction function, std::uint8_t data) = 0;

  // I/O ports of the speaker: the timer's channel 2 (0x42, 0x43) and the control port 0x61.
  virtual void port_out(std::uint16_t port, std::uint8_t value) = 0;
  virtual std::uint8_t port_in(std::uint16_t port) = 0;

  // The tick counter (65536/1193180 s a tick) and a wait until it reaches a target.
  virtual std::uint64_t ticks() = 0;
  virtual void tick_wait(std::uint64_t target) = 0;

  // Standard output, outside the screen: the error box's bell and the shell banner.
  virtual void stdout_write(std::string_view text) = 0;

  // Runs the user's interactive shell on the console and returns when it has ended.
  virtual void shell_run() = 0;
};

}  // namespace zok
