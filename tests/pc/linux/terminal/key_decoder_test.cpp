// The key decoder with tables of the bytes terminals send and the PC key codes they must give.
#include "pc/linux/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pc/keys.h"

namespace zok {
namespace {

using Keys = std::vector<std::uint16_t>;
using std::chrono::milliseconds;
using Time = KeyDecoder::Time;

// Long after anything the decoder waits for.
constexpr Time later = std::chrono::hours(1);

// One row of a table. A key word holds the PC scan code in its high byte and the character in its
// low byte: 0x1E61 is scan code 0x1E with 'a' (0x61), and Ctrl-A is 0x1E01 on the same scan code.
struct Case {
  const char* what;
  // A std::string and not a C string, so that a zero byte can be part of the input: the Ctrl-@ row
  // builds it with std::string(1, '\0'), as a literal would end at that byte.
  std::string bytes;
  Keys keys;
};

// What the bytes give, all come at once, when nothing follows them.
Keys decode_all(const std::string& bytes) {
  KeyDecoder d;
  Keys keys;
  d.feed(bytes, Time{}, keys);
  // Bytes that could still begin a longer sequence are held back by feed, so a lone ESC gives no
  // key until its wait has run out. Expiring an hour later settles whatever is held, and after
  // that nothing may be pending.
  d.expire(later, keys);
  EXPECT_FALSE(d.pending());
  return keys;
}

// The same bytes arriving one at a time, with no pause long enough to end a sequence.
Keys decode_bytewise(const std::string& bytes) {
  KeyDecoder d;
  Keys keys;
  // Each byte is a read of its own, yet all carry the same moment, so no wait can run out between
  // them. A sequence cut at any point, or a CR and its LF in two reads, must therefore come out as
  // it does whole.
  for (char c : bytes) d.feed(std::string(1, c), Time{}, keys);
  d.expire(later, keys);
  return keys;
}

// The keys as hex text, so that a failed comparison prints codes as the tables write them: 0x0082
// becomes "0082 ". A 16-bit value takes at most four digits, which with the blank and the closing
// zero is six of the eight bytes in buf.
std::string show(const Keys& keys) {
  std::string out;
  char buf[8];
  for (auto k : keys) {
    std::snprintf(buf, sizeof buf, "%04X ", k);
    out += buf;
  }
  return out;
}

// Runs each row twice, whole and byte by byte, against the same expected keys: how the terminal's
// bytes happen to be split into reads must not change the result.
void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(show(decode_all(c.bytes)), show(c.keys)) << c.what;
    EXPECT_EQ(show(decode_bytewise(c.bytes)), show(c.keys)) << c.what << " (byte by byte)";
  }
}

// The key word of function key n, for n from 1 to 12. F1 to F10 have consecutive scan codes, so
// each is 0x100 above the one before: f(5) is key::f1 + 0x400. F11 and F12 do not continue that
// run and are named one by one.
constexpr std::uint16_t f(int n) {
  return n == 11 ? key::f11 : n == 12 ? key::f12 : static_cast<std::uint16_t>(key::f1 + (n - 1) * 0x100);
}

// A CR is Enter at once, and an LF right behind it is swallowed as part of the same key. The paste
// row shows the count: CR LF, CR LF, LF, CR, CR are five Enters from seven bytes.
TEST(KeyDecoder, PlainKeys) {
  expect_cases({
      {"Esc alone", "\x1b", {key::esc}},
      {"Enter as CR", "\r", {key::enter}},
      {"a lone LF is Enter (the keypad's, in some terminals)", "\n", {key::enter}},
      {"CR LF: one Enter", "\r\n", {key::enter}},
      {"lines of a paste", "\r\n\r\n\n\r\r", {key::enter, key::enter, key::enter, key::enter, key::enter}},
      {"the LF of a CR LF only", "\r\n\n", {key::enter, key::enter}},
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

// The number after the semicolon (or after the O in SS3 form) is one more than a sum of modifiers:
// Shift 1, Alt 2, Ctrl 4. So 2 is Shift, 3 Alt, 5 Ctrl and 6 Ctrl with Shift. Only Shift alone
// leaves the plain key; the others give no key at all.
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
      {"ESC before a cursor key: Esc, then the key", "\x1b\x1b[A\x1b\x1bOB", {key::esc, key::up, key::esc, key::down}},
      {"the keypad's Enter in application mode", "\x1bOM", {key::enter}},
  });
}

// The tilde numbers have gaps: F5 is 15 but F6 is 17, and F10 is 21 but F11 is 23, so they cannot
// be computed from the key's number in one step. In the Linux console's form the second [ must not
// end the sequence, or the letter after it would come out as typed. Here even Shift drops the key,
// unlike with the cursor keys.
TEST(KeyDecoder, FunctionKeys) {
  expect_cases({
      {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {f(1), f(2), f(3), f(4)}},
      {"F1-F4 CSI 11~-14~", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {f(1), f(2), f(3), f(4)}},
      {"F5-F12",
       "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
       {f(5), f(6), f(7), f(8), f(9), f(10), f(11), f(12)}},
      {"Linux console F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {f(1), f(2), f(3), f(4), f(5)}},
      {"with a modifier: dropped", "\x1b[1;2P\x1b[15;5~\x1bO5S", {}},
  });
}

// No Alt keys: ESC and the key after it, however close, are Esc and that key.
TEST(KeyDecoder, EscFollowedByAnotherKeyIsEscAndThatKey) {
  // ESC O is ambiguous: it begins an SS3 key, but may also be Esc and a typed capital O. This is
  // the word for that O, which must come out after Esc whenever the next byte completes no SS3 key
  // or nothing follows.
  constexpr std::uint16_t O = 0x184F;
  // Some literals are split in two because a hex escape takes in every hex digit after it: "\x1b"
  // directly followed by 1 would be read as one escape too large for a char.
  expect_cases({
      {"Esc and letters or digits",
       "\x1bo\x1bX\x1b"
       "1",
       {key::esc, 0x186F, key::esc, 0x2D58, key::esc, 0x0231}},
      {"the keys of a quick typist in one read", "ed\x1boh", {0x1265, 0x2064, key::esc, 0x186F, 0x2368}},
      {"Esc and Enter, Backspace, Ctrl-A, LF",
       "\x1b\r\x1b\x7f\x1b\x01\x1b\n",
       {key::esc, key::enter, key::esc, key::backspace, key::esc, 0x1E01, key::esc, key::enter}},
      {"Esc and a character in UTF-8", "\x1b\xc3\xa9", {key::esc, 0x0082}},
      {"Esc and a character with no code page 437 form",
       "\x1b\xe2\x82\xac"
       "a",
       {key::esc, 0x1E61}},
      {"ESC O and nothing more: Esc and O", "\x1bO", {key::esc, O}},
      {"ESC O and a letter that ends no SS3 key", "\x1bOx\x1bOh", {key::esc, O, 0x2D78, key::esc, O, 0x2368}},
      {"ESC O and Enter", "\x1bO\r", {key::esc, O, key::enter}},
      {"ESC O and Esc", "\x1bO\x1b", {key::esc, O, key::esc}},
      {"ESC O and an arrow", "\x1bO\x1b[B", {key::esc, O, key::down}},
      {"ESC O ESC O and an SS3 key", "\x1bO\x1bOA", {key::esc, O, key::up}},
      {"ESC [ begins a sequence: alone, dropped", "\x1b[", {}},
      {"ESC [ broken off by Enter: Enter counts", "\x1b[\r", {key::enter}},
  });
}

// The malformed rows each break a different rule: C0 AF and E0 80 AF spell '/' in more bytes than
// it needs, ED A0 80 is the surrogate U+D800, F4 90 80 80 is U+110000, and F5 begins no character.
// A character cut short is lost alone: the 'a' that interrupts it still counts.
TEST(KeyDecoder, CharactersInUtf8) {
  expect_cases({
      {"into code page 437 with scan code 0", "\xc3\xa9\xc3\x9f\xe2\x95\x90", {0x0082, 0x00E1, 0x00CD}},
      {"no code page 437 form: dropped",
       "\xe2\x82\xac"
       "a\xf0\x9f\x98\x80",
       {0x1E61}},
      {"a lone continuation byte: dropped",
       "\x80"
       "a",
       {0x1E61}},
      {"cut short by another character",
       "\xc3"
       "a",
       {0x1E61}},
      {"overlong form: dropped", "\xc0\xaf\xe0\x80\xaf", {}},
      {"surrogate: dropped", "\xed\xa0\x80", {}},
      {"beyond U+10FFFF: dropped", "\xf4\x90\x80\x80\xf5", {}},
      {"cut short at the end", "a\xe2\x95", {0x1E61}},
  });
}

// A sequence that means nothing must still be followed to its end, or its tail would be taken for
// typing. The X10 mouse report is the odd one: three raw bytes come after its final M. The
// 20-digit parameter is beyond 64 bits and must not wrap round to a known key's number, and 200
// digits are skipped up to the A, so that only the b is a key.
TEST(KeyDecoder, SequencesNotUnderstoodAreDroppedWhole) {
  expect_cases({
      {"bracketed paste markers, the text between kept", "\x1b[200~hi\x1b[201~", {0x2368, 0x1769}},
      {"SGR mouse report", "\x1b[<0;12;5M\x1b[<0;12;5m", {}},
      {"X10 mouse report with its raw bytes", "\x1b[M !!", {}},
      {"private parameters", "\x1b[?1;2c", {}},
      {"unknown final", "\x1b[5n\x1b[2J", {}},
      {"unknown tilde number", "\x1b[99~\x1b[16~", {}},
      {"number before a letter", "\x1b[2A", {}},
      {"intermediate byte", "\x1b[1 q", {}},
      {"sub-parameters", "\x1b[1:2A", {}},
      {"too many parameters", "\x1b[1;2;3A", {}},
      {"unknown SS3 key with a modifier", "\x1bO5x\x1bO2M", {}},
      {"cut short by a control: the control counts", "\x1b[1;\r", {key::enter}},
      {"cut short by Esc: Esc counts", "\x1b[12\x1b", {key::esc}},
      {"cut short at the end", "\x1b[1;5", {}},
      {"huge parameter", "\x1b[99999999999999999999~", {}},
      {"endless parameters", "\x1b[" + std::string(200, '1') + "A" + "b", {0x3062}},
      {"endless parameters broken off", "\x1b[" + std::string(100, '1') + "\r", {key::enter}},
  });
}

// A cursor position report answers the renderer's question: no key, and kept for it, whole or
// byte by byte. From row 1 it is F3 with a modifier, which is dropped as before.
TEST(KeyDecoder, CursorReportsAreKeptApartFromTheKeys) {
  // A report and F3 with a modifier share the form ESC [ number ; number R. The row tells them
  // apart: 12;40 is a report, while 1;2 is Shift+F3 and gives neither report nor key.
  struct Report {
    const char* what;
    std::string bytes;
    Keys keys;
    std::optional<CursorReport> report;
  };
  const Report cases[] = {
      {"alone", "\x1b[12;40R", {}, CursorReport{12, 40}},
      {"between keys", "a\x1b[2;61Rb", {0x1E61, 0x3062}, CursorReport{2, 61}},
      {"two: the last", "\x1b[2;61R\x1b[25;80R", {}, CursorReport{25, 80}},
      {"row 1: Shift+F3", "\x1b[1;2R", {}, std::nullopt},
      {"one number: no report", "\x1b[5R", {}, std::nullopt},
  };
  for (const Report& c : cases) {
    for (bool bytewise : {false, true}) {
      KeyDecoder d;
      Keys keys;
      if (bytewise) {
        for (char ch : c.bytes) d.feed(std::string(1, ch), Time{}, keys);
      } else {
        d.feed(c.bytes, Time{}, keys);
      }
      d.expire(later, keys);
      EXPECT_EQ(show(keys), show(c.keys)) << c.what;
      EXPECT_EQ(d.take_report(), c.report) << c.what;
      // Taking the report empties its place, so a second call finds nothing and an old answer
      // cannot be used for a later question.
      EXPECT_EQ(d.take_report(), std::nullopt) << c.what << ": once";
    }
  }
}

TEST(KeyDecoder, WaitsForTheRestOfASequence) {
  KeyDecoder d;
  Keys keys;
  d.feed("\x1b", Time{}, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(d.deadline(), Time{} + KeyDecoder::default_escape_delay);
  d.feed("[", milliseconds(5), keys);
  // The wait is counted from the latest bytes and its length depends on what is held: once [ has
  // followed ESC, the short escape delay gives way to the sequence delay, starting at 5 ms.
  EXPECT_EQ(d.deadline(), milliseconds(5) + KeyDecoder::sequence_delay);
  d.feed("B", milliseconds(6), keys);
  EXPECT_EQ(keys, Keys{key::down});
  EXPECT_FALSE(d.pending());
  EXPECT_EQ(d.deadline(), std::nullopt);

  // Keys before an Esc come at once; the Esc waits for its delay, and not a moment longer.
  keys.clear();
  d.feed("q\x1b", milliseconds(100), keys);
  EXPECT_EQ(keys, Keys{0x1071});
  // One millisecond before the deadline the Esc is still held; at the deadline itself, on the next
  // call, it is given. The limit is inclusive.
  d.expire(milliseconds(100) + KeyDecoder::default_escape_delay - milliseconds(1), keys);
  EXPECT_EQ(keys, Keys{0x1071});
  d.expire(milliseconds(100) + KeyDecoder::default_escape_delay, keys);
  EXPECT_EQ(keys, (Keys{0x1071, key::esc}));

  // Thrown away: nothing held is left over.
  keys.clear();
  d.feed("\x1b[1", milliseconds(200), keys);
  // Without this the A, only 1 ms later, would be the final byte of the held ESC [ 1, and no
  // letter would come out.
  d.clear();
  d.feed("A", milliseconds(201), keys);
  EXPECT_EQ(keys, Keys{0x1E41});
}

// Where each key's bytes end, and where the cursor reports lie, counted over every read: what
// the terminal needs to give a shell the bytes typed after a key.
TEST(KeyDecoder, TellsWhereEachKeyEndsAndWhereTheAnswersLie) {
  KeyDecoder d;
  Keys keys;
  // a b, a report (8 bytes), an unknown sequence (dropped), c, CR LF, d
  d.feed("ab\x1b[12;40R\x1b[", Time{}, keys);
  d.feed("5nc\r\nd", milliseconds(1), keys);
  d.feed("\x1b", milliseconds(2), keys);
  d.expire(later, keys);
  EXPECT_EQ(keys, (Keys{0x1E61, 0x3062, 0x2E63, key::enter, 0x2064, key::esc}));
  // The offsets run on across reads and point just past each key. The report takes bytes 2 to 9
  // and the unknown sequence 10 to 13, so c ends at 15. Enter ends at 17, not 16, because its LF
  // belongs to it; d ends at 18 and the ESC at 19.
  EXPECT_EQ(d.take_ends(), (std::vector<std::uint64_t>{1, 2, 15, 17, 18, 19}));
  EXPECT_EQ(d.take_ends(), std::vector<std::uint64_t>{});
  const auto answers = d.take_answers();
  ASSERT_EQ(answers.size(), 1u);
  // The answer's range is half open: from its first byte up to, but not including, byte 10. Its
  // eight bytes give no key, so they show up here and not among the ends.
  EXPECT_EQ(answers[0].from, 2u);
  EXPECT_EQ(answers[0].to, 10u);
}

// ESCDELAY's value, as the terminal gives it: a longer delay waits longer for the rest of a
// key; none makes a lone ESC the Esc key as soon as it is asked.
TEST(KeyDecoder, WaitsTheEscapeDelayItIsGiven) {
  KeyDecoder slow(milliseconds(200));
  Keys keys;
  slow.feed("\x1b", Time{}, keys);
  EXPECT_EQ(slow.deadline(), milliseconds(200));
  slow.feed("[A", milliseconds(150), keys);
  // The arrow is complete by now, since its rest came at 150 ms, within the 200 allowed. This
  // second ESC starts a wait of its own that ends at 500 ms.
  slow.feed("\x1b", milliseconds(300), keys);
  slow.expire(milliseconds(499), keys);
  EXPECT_EQ(keys, Keys{key::up});
  slow.expire(milliseconds(500), keys);
  EXPECT_EQ(keys, (Keys{key::up, key::esc}));

  KeyDecoder at_once(Time{});
  keys.clear();
  at_once.feed("\x1b", milliseconds(7), keys);
  at_once.expire(milliseconds(7), keys);
  EXPECT_EQ(keys, Keys{key::esc});
}

// Reads at their moments (milliseconds from the first), and nothing after the last.
struct TimedCase {
  const char* what;
  // The moments must not go back from one read to the next: decode_timed counts its milliseconds
  // upward through them.
  std::vector<std::pair<int, std::string>> reads;
  Keys keys;
};

// The decoder asked only when bytes come, or also at every millisecond between them, as a
// terminal that wakes at each deadline does: the keys are the same.
Keys decode_timed(const TimedCase& c, bool asked_meanwhile) {
  KeyDecoder d;
  Keys keys;
  int asked = 0;
  for (const auto& [at, bytes] : c.reads) {
    // Asks at every millisecond before the read but not at the read's own, and goes on counting
    // from there for the next one. When not asked meanwhile, feed has to notice by itself that a
    // wait ran out before the new bytes came.
    for (; asked_meanwhile && asked < at; ++asked) d.expire(milliseconds(asked), keys);
    d.feed(bytes, milliseconds(at), keys);
  }
  d.expire(later, keys);
  EXPECT_FALSE(d.pending()) << c.what;
  return keys;
}

// The rows bracket the waits from both sides: after a lone ESC the rest of an arrow still counts
// at 45 ms but not at 60, and after ESC [ at 400 ms but not at 600. Each byte starts the wait
// anew, so a sequence may take 1600 ms in all.
TEST(KeyDecoder, APauseMeansWhatItsLengthSays) {
  // Forty digits, more than the decoder keeps of one sequence. It must remember that it is inside
  // one, so that "1;A" 100 ms later is dropped too, while a 1 after 600 ms is a key again.
  const std::string long_run = "\x1b[" + std::string(40, '1');
  const std::vector<TimedCase> cases = {
      {"Esc, and a key 20 ms later", {{0, "\x1b"}, {20, "o"}}, {key::esc, 0x186F}},
      {"Esc, and Enter 20 ms later", {{0, "\x1b"}, {20, "\r"}}, {key::esc, key::enter}},
      {"two Esc presses 20 ms apart", {{0, "\x1b"}, {20, "\x1b"}}, {key::esc, key::esc}},
      {"two Esc presses in one read, and a key 20 ms later",
       {{0, "\x1b\x1b"}, {20, "x"}},
       {key::esc, key::esc, 0x2D78}},
      {"Esc, and an arrow 20 ms later", {{0, "\x1b"}, {20, "\x1b[A"}}, {key::esc, key::up}},
      {"Esc and a key in one read", {{0, "\x1bo"}}, {key::esc, 0x186F}},
      {"Esc and a key 5 ms apart", {{0, "\x1b"}, {5, "o"}}, {key::esc, 0x186F}},
      {"an arrow split after ESC, the rest 5 ms later", {{0, "\x1b"}, {5, "[A"}}, {key::up}},
      {"an arrow split after ESC, the rest 12 ms later", {{0, "\x1b"}, {12, "[A"}}, {key::up}},
      {"an arrow split after ESC, the rest 45 ms later", {{0, "\x1b"}, {45, "[B"}}, {key::down}},
      {"an SS3 arrow split after ESC, the rest 30 ms later", {{0, "\x1b"}, {30, "OB"}}, {key::down}},
      {"an arrow split after ESC, the rest 60 ms later: Esc, then [ and A",
       {{0, "\x1b"}, {60, "[A"}},
       {key::esc, 0x1A5B, 0x1E41}},
      {"Esc, and [ 60 ms later", {{0, "\x1b"}, {60, "["}}, {key::esc, 0x1A5B}},
      {"ESC O, and a letter 300 ms later", {{0, "\x1bO"}, {300, "h"}}, {key::esc, 0x184F, 0x2368}},
      {"CR, and LF 5 ms later: one Enter", {{0, "\r"}, {5, "\n"}}, {key::enter}},
      {"CR LF, and LF 5 ms later: two", {{0, "\r\n"}, {5, "\n"}}, {key::enter, key::enter}},
      {"CR, and LF 100 ms later: two", {{0, "\r"}, {100, "\n"}}, {key::enter, key::enter}},
      {"an arrow split after ESC [, the rest 30 ms later", {{0, "\x1b["}, {30, "A"}}, {key::up}},
      {"an arrow split after ESC [, the rest 100 ms later", {{0, "\x1b["}, {100, "A"}}, {key::up}},
      {"an arrow split after ESC [, the rest 400 ms later", {{0, "\x1b["}, {400, "A"}}, {key::up}},
      {"an arrow split after ESC O, the rest 400 ms later", {{0, "\x1bO"}, {400, "B"}}, {key::down}},
      {"a sequence whose every byte takes 400 ms",
       {{0, "\x1b["}, {400, "1"}, {800, ";"}, {1200, "2"}, {1600, "A"}},
       {key::up}},
      {"ESC [ and nothing for a second: dropped, the next key is itself", {{0, "\x1b["}, {1000, "A"}}, {0x1E41}},
      {"ESC O and nothing for a second: Esc and O, the next key is itself",
       {{0, "\x1bO"}, {1000, "h"}},
       {key::esc, 0x184F, 0x2368}},
      {"ESC [ 1 ; and then a pause: dropped whole", {{0, "\x1b[1;"}, {600, "5A"}}, {0x0635, 0x1E41}},
      {"a character split in UTF-8, the rest 300 ms later", {{0, "\xc3"}, {300, "\xa9"}}, {0x0082}},
      {"a character cut short by a pause: dropped",
       {{0, "\xc3"},
        {600,
         "\xa9"
         "a"}},
       {0x1E61}},
      {"a sequence too long, and more of it soon after: dropped", {{0, long_run}, {100, "1;A"}}, {}},
      {"a sequence too long ends with a pause", {{0, long_run}, {600, "1"}}, {0x0231}},
  };
  for (const TimedCase& c : cases) {
    EXPECT_EQ(show(decode_timed(c, false)), show(c.keys)) << c.what;
    EXPECT_EQ(show(decode_timed(c, true)), show(c.keys)) << c.what << " (asked meanwhile)";
  }
}

TEST(KeyDecoder, NeverStopsOnAnyInput) {
  // A fixed seed, so that each run feeds the same bytes and a failure can be repeated.
  std::mt19937 random(7);
  KeyDecoder d;
  Keys keys;
  std::string bytes;
  Time now{};
  for (int round = 0; round < 20000; ++round) {
    bytes.clear();
    // From 0 to 11 bytes, so empty reads occur as well.
    const int n = static_cast<int>(random() % 12);
    for (int i = 0; i < n; ++i) {
      // Mostly the bytes that sequences are made of.
      const unsigned pick = random() % 8;
      bytes += pick < 2 ? '\x1b' : pick < 4 ? "[O;1~AP"[random() % 7] : static_cast<char>(random());
    }
    now += milliseconds(random() % 700);
    d.feed(bytes, now, keys);
    // The moment asked about may lie beyond that of the next read, as now itself is not moved: the
    // decoder must also bear a feed that is earlier than the last expire.
    if (random() % 4 == 0) d.expire(now + milliseconds(random() % 700), keys);
  }
  d.expire(now + later, keys);
  EXPECT_FALSE(d.pending());
  // Guards against passing for nothing: a decoder that dropped all its input would also have
  // nothing pending.
  EXPECT_FALSE(keys.empty());
}

}  // namespace
}  // namespace zok
