#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pc/pc.h"
#include "pc/video.h"

namespace zok {

// A PC for the tests: keys and printer statuses come from a script, and everything the
// program does to the printer, the speaker ports, standard output and the shell is recorded
// in order, with the virtual tick at which it happened. The clock moves only when the
// program waits.
class SimPc final : public Pc {
 public:
  // What the program did, in order.
  struct Event {
    enum class Kind {
      key_read,
      key_discard,
      printer_status,
      printer_init,
      printer_send,
      port_out,
      stdout_write,
      shell
    };
    Kind kind;
    std::uint16_t value = 0;  // key code, status, byte, or port
    std::uint8_t data = 0;    // the value written to a port
    std::uint64_t tick = 0;
    std::string text;  // what went to standard output
  };
  // A tone of the speaker, as the PC's timer model hears the port writes: from the moment it
  // began to the moment it stopped or changed (still its start while it sounds on). A count
  // of 0 is the timer's 65536.
  struct Tone {
    std::uint32_t divisor;
    std::uint64_t start_tick;
    std::uint64_t end_tick;
    friend bool operator==(const Tone&, const Tone&) = default;
  };
  // Thrown by key_wait when the script has no key left, so that a test never hangs.
  struct OutOfKeys : std::runtime_error {
    OutOfKeys() : std::runtime_error("the key script ran out") {}
  };

  explicit SimPc(int rows = 25, int cols = 80, bool colour = true);

  // --- the script ---
  void keys(std::initializer_list<std::uint16_t> codes);
  void key(std::uint16_t code);
  void key_at(std::uint64_t tick, std::uint16_t code);  // typed when the clock reaches tick
  void type(std::string_view text);                     // each character with its US-layout key
  // Statuses for the next status reads; once they are used up every read gives `status`.
  void printer_statuses(std::initializer_list<std::uint8_t> statuses);
  std::uint8_t status = bios_status::ready;
  // Decides for each heap request (by its size) whether it fails.
  std::function<bool(std::size_t bytes)> mem_fails;
  // Called inside shell_run, as if the user worked there.
  std::function<void()> on_shell;
  // Called after every recorded event.
  std::function<void(const Event&)> on_event;
  // Called whenever the program waits for a key, before the key is taken.
  std::function<void()> on_key_wait;

  // --- what happened ---
  const std::vector<Event>& events() const { return events_; }
  std::vector<std::uint8_t> printed() const;  // every byte sent, in order
  int printer_inits() const;
  int status_reads() const;
  std::vector<Tone> tones() const;
  const std::string& stdout_text() const { return stdout_; }
  int shells() const;
  std::uint64_t now() const { return now_; }
  std::size_t keys_left() const { return keys_.size(); }
  std::uint8_t port61() const { return port61_; }

  // --- Pc ---
  Video& video() override { return video_; }
  bool mem_available(std::size_t bytes) override;
  std::uint16_t key_wait() override;
  void key_discard() override;
  std::uint8_t printer(PrinterFunction function, std::uint8_t data) override;
  void port_out(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t port_in(std::uint16_t port) override;
  std::uint64_t ticks() override { return now_; }
  void tick_wait(std::uint64_t target) override;
  void stdout_write(std::string_view text) override;
  void shell_run() override;

 private:
  struct ScriptedKey {
    std::uint64_t tick;
    std::uint16_t code;
  };
  void record(Event event);

  Video video_;
  std::deque<ScriptedKey> keys_;
  std::deque<std::uint8_t> statuses_;
  std::vector<Event> events_;
  std::string stdout_;
  std::uint64_t now_ = 0;
  std::uint8_t port61_ = 0x30;
};

}  // namespace zok
