// libFuzzer target for the terminal's key decoder. The input is a plan of reads, each with
// the pause before the next, followed by the bytes a terminal sent. Whatever the bytes and
// the pauses, the decoder gives only PC key codes that a key can give (no Alt keys), never
// more keys than bytes, never the break code (0), and holds nothing once its deadline has
// passed. It tells where each key's bytes end, in order, and the answers apart from the keys,
// within the bytes fed. It decodes
// the same however the bytes are split into reads that come within the escape delay of each
// other (a sequence split across two reads is common over ssh); it decides by the moment the
// bytes came, not by when it is asked; and a pause while it holds nothing changes nothing.

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pc/keys.h"
#include "pc/linux/terminal/key_decoder.h"

namespace {

using zok::KeyDecoder;
using Time = KeyDecoder::Time;
namespace key = zok::key;
using ms = std::chrono::milliseconds;

// Past any moment a plan reaches.
constexpr Time never = std::chrono::hours(24);

std::array<bool, 0x10000> make_possible() {
  std::array<bool, 0x10000> possible{};
  for (int c = 1; c < 256; ++c) {
    const auto ch = static_cast<std::uint8_t>(c);
    possible[key::for_char(ch)] = true;
    possible[static_cast<std::size_t>(c)] = true;  // a code page 437 character with scan code 0
  }
  constexpr std::uint16_t named[] = {
      key::esc,  key::enter, key::backspace, key::tab,  key::shift_tab, key::home, key::end, key::up,
      key::down, key::left,  key::right,     key::pgup, key::pgdn,      key::ins,  key::del, key::f11,
      key::f12,  0x0300,     0x2B1C,         0x1B1D,    0x071E,         0x0C1F,  // Ctrl-@, Ctrl-\, Ctrl-], Ctrl-^,
                                                                                 // Ctrl-_
  };
  for (std::uint16_t code : named) possible[code] = true;
  for (int n = 0; n < 10; ++n) possible[static_cast<std::size_t>(key::f1 + n * 0x100)] = true;
  possible[key::ctrl_break] = false;
  return possible;
}
const std::array<bool, 0x10000> possible = make_possible();

void check(const std::vector<std::uint16_t>& keys, std::size_t bytes, KeyDecoder& decoder) {
  if (keys.size() > bytes) std::abort();
  for (std::uint16_t code : keys) {
    if (!possible[code]) std::abort();
  }
  const std::vector<std::uint64_t> ends = decoder.take_ends();
  if (ends.size() != keys.size()) std::abort();
  for (std::size_t i = 0; i < ends.size(); ++i)
    if (ends[i] == 0 || ends[i] > bytes || (i > 0 && ends[i] <= ends[i - 1])) std::abort();
  for (const KeyDecoder::Span& answer : decoder.take_answers()) {
    if (answer.from >= answer.to || answer.to > bytes) std::abort();
    for (std::uint64_t end : ends)
      if (end > answer.from && end <= answer.to) std::abort();
  }
}

// A run of parameter and intermediate bytes this long may be a sequence that the decoder
// gives up waiting for (it waits for 32 bytes at most), which depends on how the bytes came.
bool has_long_run(const std::string& bytes) {
  std::size_t run = 0;
  for (char c : bytes) {
    run = c >= 0x20 && c <= 0x3F ? run + 1 : 0;
    if (run >= 30) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  // The plan: up to 16 reads, each with its length and the pause after it (up to a second,
  // past every deadline of the decoder's).
  struct Read {
    std::size_t length;
    Time pause;
  };
  std::vector<Read> plan(in.ConsumeIntegralInRange<std::size_t>(0, 16));
  for (Read& r : plan) r = {in.ConsumeIntegralInRange<std::size_t>(0, 64), ms(in.ConsumeIntegralInRange<int>(0, 1000))};
  const std::string bytes = in.ConsumeRemainingBytesAsString();

  // All at once, then nothing.
  KeyDecoder whole;
  std::vector<std::uint16_t> at_once;
  whole.feed(bytes, Time{}, at_once);
  whole.expire(never, at_once);
  if (whole.pending()) std::abort();
  check(at_once, bytes.size(), whole);

  // The same bytes in the planned reads, the last one taking what is left: with no pause at
  // all; with the planned pauses, the decoder asked at each deadline that passes meanwhile
  // (as the terminal does) or only when bytes come; and with the pauses left out while the
  // decoder holds nothing.
  struct Run {
    KeyDecoder decoder;
    std::vector<std::uint16_t> keys;
    Time now{};
  };
  Run split;
  Run timed;
  Run lazy;
  Run squeezed;
  std::size_t pos = 0;
  for (std::size_t i = 0; i <= plan.size(); ++i) {
    const std::size_t length = i < plan.size() ? std::min(plan[i].length, bytes.size() - pos) : bytes.size() - pos;
    const std::string_view read(bytes.data() + pos, length);
    pos += length;
    for (Run* r : {&split, &timed, &lazy, &squeezed}) r->decoder.feed(read, r->now, r->keys);
    if (i == plan.size()) break;
    if (timed.decoder.pending()) squeezed.now += plan[i].pause;
    timed.now += plan[i].pause;
    lazy.now = timed.now;
    if (const auto due = timed.decoder.deadline(); due && *due <= timed.now) {
      timed.decoder.expire(*due, timed.keys);
      if (timed.decoder.pending()) std::abort();
    }
  }
  for (Run* r : {&split, &timed, &lazy, &squeezed}) {
    r->decoder.expire(never, r->keys);
    if (r->decoder.pending()) std::abort();
    check(r->keys, bytes.size(), r->decoder);
  }
  if (lazy.keys != timed.keys) std::abort();
  if (!has_long_run(bytes) && (split.keys != at_once || squeezed.keys != timed.keys)) std::abort();
  return 0;
}
