#include "pc/linux/terminal/key_decoder.h"

#include <optional>

#include "pc/cp437.h"
#include "pc/keys.h"
#include "pc/utf8.h"

namespace zok {

namespace {

constexpr char esc_byte = 0x1B;

// What one key took from the front of the bytes: its length and its code, or a length with
// no code for a sequence that is dropped. Length 0: the bytes may be the start of a longer
// sequence and more must come first. `too_long`: a sequence given up for its length, whose
// remaining bytes are dropped as they come.
struct Step {
  std::size_t length;
  std::optional<std::uint16_t> code;
  bool too_long = false;
  std::optional<CursorReport> report;
};
constexpr Step need_more{0, std::nullopt};
Step give(std::size_t length, std::uint16_t code) { return {length, code}; }
Step drop(std::size_t length) { return {length, std::nullopt}; }

constexpr std::uint16_t f_key(int n) {
  if (n == 11) return key::f11;
  if (n == 12) return key::f12;
  return static_cast<std::uint16_t>(key::f1 + (n - 1) * 0x100);
}

// A key that may come with Shift and still give its plain code: the cursor and editing
// keys (with Shift, the grey keys of a PC give the same code as without).
enum class Shift { plain, dropped };

// CSI or SS3 sequences that end in a letter (with no number, or 1, before the modifier).
struct LetterKey {
  char final;
  std::uint16_t code;
  Shift shift;
};
constexpr LetterKey letter_keys[] = {
    {'A', key::up, Shift::plain},    {'B', key::down, Shift::plain},  {'C', key::right, Shift::plain},
    {'D', key::left, Shift::plain},  {'H', key::home, Shift::plain},  {'F', key::end, Shift::plain},
    {'P', f_key(1), Shift::dropped}, {'Q', f_key(2), Shift::dropped}, {'R', f_key(3), Shift::dropped},
    {'S', f_key(4), Shift::dropped},
};

// CSI number ~ (VT220 and rxvt editing keys, function keys). 200 and 201, the markers
// of a bracketed paste, are not here: they are dropped.
struct TildeKey {
  int number;
  std::uint16_t code;
  Shift shift;
};
constexpr TildeKey tilde_keys[] = {
    {1, key::home, Shift::plain},    {2, key::ins, Shift::plain},     {3, key::del, Shift::plain},
    {4, key::end, Shift::plain},     {5, key::pgup, Shift::plain},    {6, key::pgdn, Shift::plain},
    {7, key::home, Shift::plain},    {8, key::end, Shift::plain},     {11, f_key(1), Shift::dropped},
    {12, f_key(2), Shift::dropped},  {13, f_key(3), Shift::dropped},  {14, f_key(4), Shift::dropped},
    {15, f_key(5), Shift::dropped},  {17, f_key(6), Shift::dropped},  {18, f_key(7), Shift::dropped},
    {19, f_key(8), Shift::dropped},  {20, f_key(9), Shift::dropped},  {21, f_key(10), Shift::dropped},
    {23, f_key(11), Shift::dropped}, {24, f_key(12), Shift::dropped},
};

// Single bytes whose PC code is not what key::for_char gives the character.
struct ByteKey {
  char byte;
  std::uint16_t code;
};
// Enter is CR (the terminal does not map it: ICRNL is off), or LF, which some terminals send
// for the keypad's Enter; the LF of a CR LF is taken with the CR (KeyDecoder::decode).
constexpr ByteKey byte_keys[] = {
    {0x0D, key::enter}, {0x0A, key::enter}, {0x7F, key::backspace}, {0x08, key::backspace},
    {0x09, key::tab},   {0x00, 0x0300},  // Ctrl-@ is Ctrl-2 on the PC, not the break code 0
    {0x1C, 0x2B1C},     {0x1D, 0x1B1D},     {0x1E, 0x071E},         {0x1F, 0x0C1F},
};

// xterm's modifier parameter: 1 plus the sum of Shift 1, Alt 2, Ctrl 4, Meta 8.
constexpr int no_modifier = 1;
constexpr int shift_only = 2;

std::optional<std::uint16_t> with_modifier(std::uint16_t code, Shift shift, int modifier) {
  if (modifier == no_modifier) return code;
  if (modifier == shift_only && shift == Shift::plain) return code;
  return std::nullopt;
}

// The numbers of a sequence's parameter bytes: up to two, separated by ';', each possibly
// empty (0 stands for "not given"). Null for anything else (private markers, sub-parameters).
struct Params {
  int count = 0;
  int n[2] = {0, 0};
};
std::optional<Params> parse_params(std::string_view bytes) {
  Params p;
  if (bytes.empty()) return p;
  p.count = 1;
  for (char c : bytes) {
    if (c == ';') {
      if (p.count == 2) return std::nullopt;
      ++p.count;
    } else if (c >= '0' && c <= '9') {
      int& n = p.n[p.count - 1];
      if (n > 9999) return std::nullopt;
      n = n * 10 + (c - '0');
    } else {
      return std::nullopt;
    }
  }
  return p;
}

bool is_param(char c) { return c >= 0x30 && c <= 0x3F; }
bool is_intermediate(char c) { return c >= 0x20 && c <= 0x2F; }
bool is_final(char c) { return c >= 0x40 && c <= 0x7E; }

// The longest sequence we wait for; anything longer is no key and is dropped.
constexpr std::size_t longest_sequence = 32;

std::optional<std::uint16_t> letter_key(char final, int modifier) {
  for (const LetterKey& k : letter_keys)
    if (k.final == final) return with_modifier(k.code, k.shift, modifier);
  return std::nullopt;
}

std::optional<std::uint16_t> csi_key(std::string_view params, std::string_view intermediates, char final) {
  const auto p = parse_params(params);
  if (!p || !intermediates.empty()) return std::nullopt;
  const int modifier = p->count == 2 ? p->n[1] : no_modifier;
  if (final == '~') {
    for (const TildeKey& k : tilde_keys)
      if (k.number == p->n[0]) return with_modifier(k.code, k.shift, modifier);
    return std::nullopt;
  }
  if (p->count >= 1 && p->n[0] > 1) return std::nullopt;
  if (final == 'Z') return modifier == no_modifier ? std::optional(key::shift_tab) : std::nullopt;
  return letter_key(final, modifier);
}

// SS3 keys; old xterms put the modifier alone before the letter (ESC O 2 P). ESC O M is the
// keypad's Enter in the keypad's application mode.
std::optional<std::uint16_t> ss3_key(std::string_view params, char final) {
  const auto p = parse_params(params);
  if (!p) return std::nullopt;
  const int modifier = p->count == 0 ? no_modifier : p->n[p->count - 1];
  if (final == 'M') return with_modifier(key::enter, Shift::dropped, modifier);
  return letter_key(final, modifier);
}

// A character in UTF-8: its code page 437 code with scan code 0, as Alt with the keypad
// types it; dropped when code page 437 has no such character, or when it is not UTF-8.
Step utf8_char(std::string_view b, bool complete) {
  const Utf8Char c = read_utf8(b);
  switch (c.form) {
    case Utf8Char::Form::not_utf8: return drop(c.length);
    case Utf8Char::Form::cut_short: return complete ? drop(c.length) : need_more;
    case Utf8Char::Form::whole: break;
  }
  const auto code = cp437_from_unicode(c.code_point);
  if (!code) return drop(c.length);
  return give(c.length, *code);
}

Step single_byte(char c) {
  for (const ByteKey& k : byte_keys)
    if (k.byte == c) return give(1, k.code);
  return give(1, key::for_char(static_cast<std::uint8_t>(c)));
}

// The Linux console's F1-F5: ESC [ [ A to ESC [ [ E.
Step linux_console_f_key(std::string_view b, bool complete) {
  if (b.size() == 3) return complete ? drop(3) : need_more;
  if (b[3] >= 'A' && b[3] <= 'E') return give(4, f_key(b[3] - 'A' + 1));
  return drop(is_final(b[3]) ? 4 : 3);
}

// An X10 mouse report carries three raw bytes after ESC [ M.
Step mouse_report(std::string_view b, bool complete) {
  if (b.size() < 6) return complete ? drop(b.size()) : need_more;
  return drop(6);
}

// A whole control sequence, its parameters up to params_end, its final byte at `end`: the
// terminal's answer to the cursor question (from a row below the first: a report from row 1
// is F3 with a modifier), or a key.
Step csi_whole(std::string_view b, std::size_t params_end, std::size_t end) {
  if (b[end] == 'R' && params_end == end) {
    const auto p = parse_params(b.substr(2, params_end - 2));
    if (p && p->count == 2 && p->n[0] > 1 && p->n[1] > 0)
      return {end + 1, std::nullopt, false, CursorReport{p->n[0], p->n[1]}};
  }
  const auto code = csi_key(b.substr(2, params_end - 2), b.substr(params_end, end - params_end), b[end]);
  return {end + 1, code};
}

// A control sequence: ESC [ parameters intermediates final.
Step csi(std::string_view b, bool complete) {
  // A sequence has begun: cut short, or broken off by a byte that cannot follow ESC [, it is
  // dropped, and the byte that broke it counts on its own.
  if (b.size() == 2) return complete ? drop(2) : need_more;
  if (!is_param(b[2]) && !is_intermediate(b[2]) && !is_final(b[2])) return drop(2);
  if (b[2] == '[') return linux_console_f_key(b, complete);
  if (b[2] == 'M') return mouse_report(b, complete);
  std::size_t i = 2;
  while (i < b.size() && is_param(b[i])) ++i;
  const std::size_t params_end = i;
  while (i < b.size() && is_intermediate(b[i])) ++i;
  if (i == b.size()) {
    if (i >= longest_sequence) return {i, std::nullopt, true};
    return complete ? drop(i) : need_more;
  }
  if (!is_final(b[i])) return drop(i);  // broken off: the byte that broke it counts on its own
  return csi_whole(b, params_end, i);
}

// ESC O followed by a byte that ends no SS3 key, or by nothing in time, is what a user typed
// who pressed Esc and then O: Esc, and the O and that byte as keys of their own.
Step ss3(std::string_view b, bool complete) {
  if (b.size() == 2) return complete ? give(1, key::esc) : need_more;
  if (!is_param(b[2])) {
    if (!is_final(b[2])) return give(1, key::esc);
    const auto code = ss3_key({}, b[2]);
    return code ? give(3, *code) : give(1, key::esc);
  }
  std::size_t i = 2;
  while (i < b.size() && is_param(b[i])) ++i;
  if (i == b.size()) {
    if (i >= longest_sequence) return {i, std::nullopt, true};
    return complete ? drop(i) : need_more;
  }
  if (!is_final(b[i])) return drop(i);
  return {i + 1, ss3_key(b.substr(2, i - 2), b[i])};
}

// The PC's menus have no Alt keys: ESC followed by anything but [ or O is Esc, however soon
// the next key comes (two keys in one ssh packet, a paste), and the next byte begins anew,
// a second ESC too.
Step escape(std::string_view b, bool complete) {
  if (b.size() == 1) return complete ? give(1, key::esc) : need_more;
  if (b[1] == '[') return csi(b, complete);
  if (b[1] == 'O') return ss3(b, complete);
  return give(1, key::esc);
}

Step next(std::string_view b, bool complete) {
  if (b[0] == esc_byte) return escape(b, complete);
  if (static_cast<std::uint8_t>(b[0]) >= 0x80) return utf8_char(b, complete);
  return single_byte(b[0]);
}

}  // namespace

void KeyDecoder::decode(bool complete, std::vector<std::uint16_t>& keys) {
  std::string_view rest = held_;
  if (after_cr_ && !rest.empty() && rest[0] == '\n') rest.remove_prefix(1);
  after_cr_ = false;
  while (!rest.empty()) {
    if (skipping_) {
      // The rest of a sequence given up for its length, up to its final byte.
      const char c = rest[0];
      skipping_ = is_param(c) || is_intermediate(c);
      if (skipping_ || is_final(c)) rest.remove_prefix(1);
      continue;
    }
    const Step step = next(rest, complete);
    if (step.length == 0) break;
    if (step.report) {
      report_ = step.report;
      answers_.push_back({fed_ - rest.size(), fed_ - rest.size() + step.length});
    }
    skipping_ = step.too_long;
    rest.remove_prefix(step.length);
    // CR LF, as a paste or a terminal may send a line's end, is one Enter.
    if (step.length == 1 && held_[held_.size() - rest.size() - 1] == '\r') {
      if (rest.empty())
        after_cr_ = true;  // its LF may come in the next read
      else if (rest[0] == '\n')
        rest.remove_prefix(1);
    }
    if (step.code) {
      keys.push_back(*step.code);
      ends_.push_back(fed_ - rest.size());
    }
  }
  held_.erase(0, held_.size() - rest.size());
}

void KeyDecoder::feed(std::string_view bytes, Time now, std::vector<std::uint16_t>& keys) {
  // What was held is decided by the moment these bytes came, not by when they are read.
  expire(now, keys);
  if (bytes.empty()) return;
  // A sequence given up for its length ends with a pause as well as with its final byte.
  if (skipping_ && now - last_ >= sequence_delay) skipping_ = false;
  last_ = now;
  held_.append(bytes);
  fed_ += bytes.size();
  decode(false, keys);
}

// A lone ESC, or a CR whose LF may follow: the escape delay; a sequence or a character
// begun: the sequence delay, from the last byte that came.
std::optional<KeyDecoder::Time> KeyDecoder::deadline() const {
  if (after_cr_ || held_ == std::string_view(&esc_byte, 1)) return last_ + escape_delay_;
  if (held_.empty()) return std::nullopt;
  return last_ + sequence_delay;
}

void KeyDecoder::expire(Time now, std::vector<std::uint16_t>& keys) {
  if (const auto due = deadline(); due && now >= *due) decode(true, keys);
}

}  // namespace zok
