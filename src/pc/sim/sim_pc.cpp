/*
 * Plays the PC from queues of scripted keys and printer statuses, and appends what the program
 * does to one event list, stamped with a virtual clock that only key_wait and tick_wait move. The
 * counts, the printed bytes and the tones are worked out from that list on request, so they agree
 * with events(). Memory requests, port reads and tick waits leave no event.
 */
#include "pc/sim/sim_pc.h"

#include <algorithm>

#include "pc/keys.h"
#include "pc/pit_model.h"

namespace zok {

SimPc::SimPc(int rows, int cols, bool colour) : video_(rows, cols, colour) {}

void SimPc::keys(std::initializer_list<std::uint16_t> codes) {
  for (std::uint16_t code : codes) key(code);
}

void SimPc::key(std::uint16_t code) { keys_.push_back({0, code}); }

void SimPc::key_at(std::uint64_t tick, std::uint16_t code) { keys_.push_back({tick, code}); }

void SimPc::type(std::string_view text) {
  for (char ch : text) key(key::for_char(static_cast<std::uint8_t>(ch)));
}

void SimPc::printer_statuses(std::initializer_list<std::uint8_t> statuses) {
  statuses_.insert(statuses_.end(), statuses.begin(), statuses.end());
}

void SimPc::record(Event event) {
  // The stamp is set here for every event, so a tick filled in by the caller is overwritten.
  event.tick = now_;
  events_.push_back(event);
  if (on_event) on_event(events_.back());
}

// Without a mem_fails callback every request succeeds.
bool SimPc::mem_available(std::size_t bytes) { return !(mem_fails && mem_fails(bytes)); }

std::uint16_t SimPc::key_wait() {
  if (on_key_wait) on_key_wait();
  if (keys_.empty()) throw OutOfKeys();
  ScriptedKey next = keys_.front();
  keys_.pop_front();
  // The clock jumps forward to a key that is still to come and never runs back: at tick 5, a key
  // for tick 9 moves it to 9, a key for tick 0 leaves it at 5.
  now_ = std::max(now_, next.tick);
  record({.kind = Event::Kind::key_read, .value = next.code});
  return next.code;
}

// Drops keys from the front until one lies in the future. That key also shields those queued
// behind it, whatever their ticks, because the script is kept in the order it was given.
void SimPc::key_discard() {
  while (!keys_.empty() && keys_.front().tick <= now_) keys_.pop_front();
  record({.kind = Event::Kind::key_discard});
}

std::uint8_t SimPc::printer(PrinterFunction function, std::uint8_t data) {
  switch (function) {
    case PrinterFunction::status: {
      // Only status reads use up the scripted statuses; init and send return the standing one.
      std::uint8_t result = status;
      if (!statuses_.empty()) {
        result = statuses_.front();
        statuses_.pop_front();
      }
      record({.kind = Event::Kind::printer_status, .value = result});
      return result;
    }
    case PrinterFunction::init: record({.kind = Event::Kind::printer_init}); break;
    case PrinterFunction::send: record({.kind = Event::Kind::printer_send, .value = data}); break;
  }
  return status;
}

void SimPc::port_out(std::uint16_t port, std::uint8_t value) {
  // Held besides the event so that port_in gives back the last value written, which speaker_tone
  // reads and later restores.
  if (port == 0x61) port61_ = value;
  record({.kind = Event::Kind::port_out, .value = port, .data = value});
}

std::uint8_t SimPc::port_in(std::uint16_t port) { return port == 0x61 ? port61_ : 0xFF; }

void SimPc::tick_wait(std::uint64_t target) { now_ = std::max(now_, target); }

void SimPc::stdout_write(std::string_view text) {
  stdout_ += text;
  record({.kind = Event::Kind::stdout_write, .text = std::string(text)});
}

void SimPc::shell_run() {
  // Recorded before the callback, so that events caused inside the shell follow it in the list.
  record({.kind = Event::Kind::shell});
  if (on_shell) on_shell();
}

std::vector<std::uint8_t> SimPc::printed() const {
  std::vector<std::uint8_t> bytes;
  for (const Event& e : events_) {
    if (e.kind == Event::Kind::printer_send) bytes.push_back(static_cast<std::uint8_t>(e.value));
  }
  return bytes;
}

int SimPc::printer_inits() const {
  return static_cast<int>(std::count_if(events_.begin(), events_.end(),
                                        [](const Event& e) { return e.kind == Event::Kind::printer_init; }));
}

int SimPc::status_reads() const {
  return static_cast<int>(std::count_if(events_.begin(), events_.end(),
                                        [](const Event& e) { return e.kind == Event::Kind::printer_status; }));
}

int SimPc::shells() const {
  return static_cast<int>(
      std::count_if(events_.begin(), events_.end(), [](const Event& e) { return e.kind == Event::Kind::shell; }));
}

// The port writes played again through the model of the PC's timer and speaker, the one the
// real speaker plays.
std::vector<SimPc::Tone> SimPc::tones() const {
  std::vector<Tone> tones;
  PitModel pit;
  bool sounding = false;
  for (const Event& e : events_) {
    // Writes that change nothing audible are skipped. A speaker_tone of divisor 700 for one tick
    // from tick 0 is heard only at its two writes to port 0x61, and gives {700, 0, 1}.
    if (e.kind != Event::Kind::port_out || !pit.port_out(e.value, e.data)) continue;
    // A change of divisor ends the open tone and starts the next at the same tick.
    if (sounding) tones.back().end_tick = e.tick;
    const std::uint32_t divisor = pit.sounding_divisor();
    sounding = divisor != 0;
    if (sounding) tones.push_back({divisor, e.tick, e.tick});
  }
  return tones;
}

}  // namespace zok
