#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zok {

// Where the terminal says its cursor stands, counted from 1, in answer to a query.
struct CursorReport {
  int row = 0;
  int col = 0;
  friend bool operator==(const CursorReport&, const CursorReport&) = default;
};

// Turns the bytes a terminal sends for key presses into PC key codes (scan code high,
// character low), as the BIOS keyboard service would deliver them. It does no I/O: the
// terminal feeds it each read with the moment it arrived, and tells it when time has passed
// without one.
//
// Cursor, editing and function keys come in their VT100, xterm, rxvt and Linux console
// forms. With Shift, the cursor and editing keys give their plain codes (as the grey keys
// do on a PC); any other modifier, and any sequence not understood, drops the key whole.
//
// There are no Alt keys: ESC followed by any byte but [ and O is Esc, and that byte begins
// anew. Time decides what a pause means. An ESC that nothing follows within the escape delay
// is the Esc key. Once ESC [ or ESC O has come, a sequence has begun: each of its bytes may
// take up to the sequence delay to come, and a CSI sequence that stops short is dropped
// whole, never turned into keys. ESC O that no SS3 key follows is Esc and O, as typed.
//
// Enter is CR, or LF alone; the LF of a CR LF, in one read or within the escape delay of the
// CR, is no second Enter.
//
// A cursor position report (ESC [ row ; col R) is no key: the last one is kept for the
// asking. One from row 1 is F3 with a modifier, as xterm sends it; nothing asks there.
class KeyDecoder {
 public:
  // Arrival times, counted from any fixed moment of a monotonic clock.
  using Time = std::chrono::nanoseconds;
  // It tells a lone Esc from the start of ESC [ or ESC O only, so it may be long enough for
  // a key whose ESC comes apart from the rest and still short to the eye; ESCDELAY sets it.
  static constexpr Time default_escape_delay = std::chrono::milliseconds(50);
  // Long enough for a sequence split on a slow ssh link.
  static constexpr Time sequence_delay = std::chrono::milliseconds(500);

  explicit KeyDecoder(Time escape_delay = default_escape_delay) : escape_delay_(escape_delay) {}

  // Decodes `bytes` that arrived at `now` after what is held from before; every complete
  // key goes to `keys`.
  void feed(std::string_view bytes, Time now, std::vector<std::uint16_t>& keys);
  // Whether bytes are held that may be the start of a longer sequence (or the LF of a CR LF
  // may still come), and when they stand as they are if no byte comes before (then call
  // expire).
  bool pending() const { return !held_.empty() || after_cr_; }
  std::optional<Time> deadline() const;
  // No byte has come up to `now`: what is held past its deadline is decided (a lone ESC is
  // the Esc key; a sequence cut short is dropped).
  void expire(Time now, std::vector<std::uint16_t>& keys);
  void clear() {
    held_.clear();
    skipping_ = false;
    after_cr_ = false;
  }
  // The last cursor report that came, once.
  std::optional<CursorReport> take_report() { return std::exchange(report_, std::nullopt); }

  // Where the bytes of each key given since the last take end, and the spans [from, to) of
  // the cursor reports, which are no one's typing; counted in bytes fed since the start, so
  // that the bytes typed after a key can be told as the terminal sent them.
  std::vector<std::uint64_t> take_ends() { return std::exchange(ends_, {}); }
  struct Span {
    std::uint64_t from, to;
  };
  std::vector<Span> take_answers() { return std::exchange(answers_, {}); }

 private:
  void decode(bool complete, std::vector<std::uint16_t>& keys);
  Time escape_delay_;
  std::string held_;
  Time last_{};  // when the last byte came
  bool skipping_ = false;
  bool after_cr_ = false;  // the last byte was a CR, whose LF is no key of its own
  std::optional<CursorReport> report_;
  std::uint64_t fed_ = 0;
  std::vector<std::uint64_t> ends_;
  std::vector<Span> answers_;
};

}  // namespace zok
