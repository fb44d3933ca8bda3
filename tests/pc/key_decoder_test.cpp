// The key decoder with tables of the bytes terminals send and the PC key codes they must give.
#include "pc/linux/pure/key_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pc/keys.h"

namespace zok {
namespace {

using Keys = std::vector<std::uint16_t>;

struct Case {
  const char* what;
  // A std::string and not a C string, so that a case can hold a zero byte.
  std::string bytes;
  Keys keys;
};

// What the bytes give once the escape delay has passed after them.
Keys decode_all(const std::string& bytes) {
  KeyDecoder d;
  Keys keys;
  d.feed(bytes, keys);
  // Settles what feed() still holds: a lone Esc becomes a key, while a character cut short, as in
  // "a\xe2\x95", is dropped and leaves just the a.
  d.expire(keys);
  EXPECT_FALSE(d.pending());
  return keys;
}

// The same bytes arriving one at a time, with no pause long enough to end a sequence.
Keys decode_bytewise(const std::string& bytes) {
  KeyDecoder d;
  Keys keys;
  // The explicit length of 1 lets a zero byte through as input.
  for (char c : bytes) d.feed(std::string(1, c), keys);
  d.expire(keys);
  return keys;
}

// Turns keys into hex text so that a failed comparison shows the codes in the form the tables use.
std::string show(const Keys& keys) {
  std::string out;
  char buf[8];
  for (auto k : keys) {
    // Four digits, a space and the terminator take 6 of the 8 bytes.
    std::snprintf(buf, sizeof buf, "%04X ", k);
    out += buf;
  }
  return out;
}

// Runs each case twice, since the keys must not depend on how the terminal's bytes are split
// between reads.
void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(show(decode_all(c.bytes)), show(c.keys)) << c.what;
    EXPECT_EQ(show(decode_bytewise(c.bytes)), show(c.keys)) << c.what << " (byte by byte)";
  }
}

// Takes 1 to 12. F1 to F10 lie 0x100 apart, so f(5) is key::f1 + 0x400; F11 and F12 do not
// continue that row and have their own constants.
constexpr std::uint16_t f(int n) {
  return n == 11 ? key::f11 : n == 12 ? key::f12 : static_cast<std::uint16_t>(key::f1 + (n - 1) * 0x100);
}

// A key code holds the scan code in its high byte and the character in its low byte: a is 0x1E61,
// scan code 0x1E and character 0x61. Several Esc bytes in a row give one key each.
TEST(KeyDecoder, PlainKeys) {
  expect_cases({
      {"Esc alone", "\x1b", {key::esc}},
      {"Enter as CR", "\r", {key::enter}},
      {"Enter as LF", "\n", {key::enter}},
      {"Backspace as DEL", "\x7f", {key::backspace}},
      {"Backspace as ^H", "\b", {key::backspace}},
      {"Tab", "\t", {key::tab}},
      {"letters and digits with their scan codes", "aZ5 ", {0x1E61, 0x2C5A, 0x0635, 0x3920}},
      {"shifted signs", "!&?", {0x0221, 0x0826, 0x353F}},
      {"Ctrl-letters", "\x01\x1a", {0x1E01, 0x2C1A}},
      {"Ctrl-@ is not the break code", std::string(1, '\0'), {0x0300}},
      {"two Esc presses", "\x1b\x1b", {key::esc, key::esc}},
      {"three Esc presses", "\x1b\x1b\x1b", {key::esc, key::esc, key::esc}},
  });
}

// The number after the semicolon is the modifier plus one: 2 is Shift, 3 Alt, 5 Ctrl, 6 Ctrl with
// Shift. Shift alone is ignored and the plain key given; with the others the key is dropped, not
// passed on as if it were plain.
TEST(KeyDecoder, CursorAndEditingKeysInEveryForm) {
  expect_cases({
      {"CSI arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {key::up, key::down, key::right, key::left}},
      {"SS3 arrows (application mode)", "\x1bOA\x1bOB\x1bOC\x1bOD", {key::up, key::down, key::right, key::left}},
      {"Home and End, CSI H/F", "\x1b[H\x1b[F", {key::home, key::end}},
      {"Home and End, SS3 H/F", "\x1bOH\x1bOF", {key::home, key::end}},
      {"Home and End, VT220", "\x1b[1~\x1b[4~", {key::home, key::end}},
      {"Home and End, rxvt", "\x1b[7~\x1b[8~", {key::home, key::end}},
      {"Ins Del PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {key::ins, key::del, key::pgup, key::pgdn}},
      {"Shift-Tab", "\x1b[Z", {key::shift_tab}},
      {"with Shift: the plain key", "\x1b[1;2A\x1b[1;2H\x1b[3;2~\x1bO2B", {key::up, key::home, key::del, key::down}},
      {"with Ctrl or Alt: dropped", "\x1b[1;5A\x1b[1;3B\x1b[5;5~\x1b[1;6D", {}},
      {"Alt with a cursor key (rxvt): dropped", "\x1b\x1b[A\x1b\x1bOB", {}},
  });
}

// Here Shift drops the key too, unlike with the cursor keys. The Linux console form has a second [
// that must not be taken for the end of the sequence, or the letter after it would come out as
// typed.
TEST(KeyDecoder, FunctionKeys) {
  expect_cases({
      {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {f(1), f(2), f(3), f(4)}},
      {"F1-F4 CSI 11~-14~", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {f(1), f(2), f(3), f(4)}},
      {"F5-F12", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
       {f(5), f(6), f(7), f(8), f(9), f(10), f(11), f(12)}},
      {"Linux console F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {f(1), f(2), f(3), f(4), f(5)}},
      {"with a modifier: dropped", "\x1b[1;2P\x1b[15;5~\x1bO5S", {}},
  });
}

// Alt gives the scan code with character 0, so x and X are both 0x2D00. Esc O and Esc [ also begin
// longer sequences; they become Alt keys once the delay passes or, for Esc O, when a control byte
// follows that cannot continue it.
TEST(KeyDecoder, AltKeys) {
  expect_cases({
      {"Alt-letters and digits: scan code, character 0", "\x1bx\x1bX\x1b" "1", {0x2D00, 0x2D00, 0x0200}},
      {"Alt-O and Alt-[ alone", "\x1bO", {0x1800}},
      {"Alt-[ alone", "\x1b[", {0x1A00}},
      {"Alt-Enter and Alt-Backspace", "\x1b\r\x1b\x7f", {0x1C00, 0x0E00}},
      {"Alt with a key that has no scan code to give: dropped", "\x1b\x01\x1b\xc3\xa9", {}},
      {"Alt-O followed by Enter", "\x1bO\r", {0x1800, key::enter}},
  });
}

// The character goes through Unicode to code page 437: C3 A9 is U+00E9, which is 0x82 there. A
// malformed character gives no key, but the plain byte that cuts it short must survive, so C3
// followed by a still gives a.
TEST(KeyDecoder, CharactersInUtf8) {
  expect_cases({
      {"into code page 437 with scan code 0", "\xc3\xa9\xc3\x9f\xe2\x95\x90", {0x0082, 0x00E1, 0x00CD}},
      {"no code page 437 form: dropped", "\xe2\x82\xac" "a\xf0\x9f\x98\x80", {0x1E61}},
      {"a lone continuation byte: dropped", "\x80" "a", {0x1E61}},
      {"cut short by another character", "\xc3" "a", {0x1E61}},
      {"overlong form: dropped", "\xc0\xaf\xe0\x80\xaf", {}},
      {"surrogate: dropped", "\xed\xa0\x80", {}},
      {"beyond U+10FFFF: dropped", "\xf4\x90\x80\x80\xf5", {}},
      {"cut short at the end", "a\xe2\x95", {0x1E61}},
  });
}

// None of the bytes of an unknown sequence may come out as typed text. The X10 mouse report needs
// its three raw bytes after the M swallowed as well, and the 200 digits are followed up to their
// final A, so that only the b is a key.
TEST(KeyDecoder, SequencesNotUnderstoodAreDroppedWhole) {
  expect_cases({
      {"bracketed paste markers, the text between kept", "\x1b[200~hi\x1b[201~", {0x2368, 0x1769}},
      {"SGR mouse report", "\x1b[<0;12;5M\x1b[<0;12;5m", {}},
      {"X10 mouse report with its raw bytes", "\x1b[M !!", {}},
      {"private parameters", "\x1b[?1;2c", {}},
      {"unknown final", "\x1b[5n\x1b[2J\x1b[12;40R", {}},
      {"unknown tilde number", "\x1b[99~\x1b[16~", {}},
      {"number before a letter", "\x1b[2A", {}},
      {"intermediate byte", "\x1b[1 q", {}},
      {"sub-parameters", "\x1b[1:2A", {}},
      {"too many parameters", "\x1b[1;2;3A", {}},
      {"unknown SS3 key", "\x1bOx\x1bOM", {}},
      {"cut short by a control: the control counts", "\x1b[1;\r", {key::enter}},
      {"cut short by Esc: Esc counts", "\x1b[12\x1b", {key::esc}},
      {"cut short at the end", "\x1b[1;5", {}},
      {"huge parameter", "\x1b[99999999999999999999~", {}},
      {"endless parameters", "\x1b[" + std::string(200, '1') + "A" + "b", {0x3062}},
      {"endless parameters broken off", "\x1b[" + std::string(100, '1') + "\r", {key::enter}},
  });
}

TEST(KeyDecoder, WaitsForTheRestOfASequence) {
  KeyDecoder d;
  Keys keys;
  d.feed("\x1b", keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(d.pending());
  d.feed("[", keys);
  EXPECT_TRUE(d.pending());
  d.feed("B", keys);
  // The key comes as soon as the final byte arrives, without expire(), since nothing longer can
  // begin this way.
  EXPECT_EQ(keys, Keys{key::down});
  EXPECT_FALSE(d.pending());

  // Keys before an Esc come at once; the Esc waits for the delay.
  keys.clear();
  d.feed("q\x1b", keys);
  EXPECT_EQ(keys, Keys{0x1071});
  d.expire(keys);
  // The keys are appended to the vector, so the q from the earlier feed is still in front.
  EXPECT_EQ(keys, (Keys{0x1071, key::esc}));

  // Thrown away: nothing held is left over.
  keys.clear();
  // Were the held bytes to outlive clear(), the A would finish a cursor sequence instead of being
  // a letter.
  d.feed("\x1b[1", keys);
  d.clear();
  d.feed("A", keys);
  EXPECT_EQ(keys, Keys{0x1E41});
}

TEST(KeyDecoder, NeverStopsOnAnyInput) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(7);
  KeyDecoder d;
  Keys keys;
  std::string bytes;
  for (int round = 0; round < 20000; ++round) {
    bytes.clear();
    // From 0 to 11 bytes, so empty feeds are tried as well.
    const int n = static_cast<int>(random() % 12);
    for (int i = 0; i < n; ++i) {
      // Mostly the bytes that sequences are made of.
      const unsigned pick = random() % 8;
      // Of eight picks two give Esc, two a byte from the list and four any byte at all.
      bytes += pick < 2 ? '\x1b' : pick < 4 ? "[O;1~AP"[random() % 7] : static_cast<char>(random());
    }
    d.feed(bytes, keys);
    // Expiring in about one round of four leaves half-finished sequences to meet the bytes of the
    // next round.
    if (random() % 4 == 0) d.expire(keys);
  }
  d.expire(keys);
  EXPECT_FALSE(d.pending());
  // Guards against a decoder that passes by dropping everything.
  EXPECT_FALSE(keys.empty());
}

}  // namespace
}  // namespace zok
