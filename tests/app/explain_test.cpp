// --explain: the commands of the five menus named in a byte stream, as the stream comes.
#include "app/explain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "commands/menus.h"

namespace zok {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint8_t esc = 27;

// Marks what a line shows of the text it was handed.
std::string shown(std::string_view text) { return "<" + std::string(text) + ">"; }

// The lines for the stream, fed in pieces of `piece` bytes (0: all at once).
std::vector<std::string> explained(const Bytes& bytes, std::size_t piece = 0) {
  // The callback copies each line into a string at once, because it is handed only a view of it.
  std::vector<std::string> lines;
  Explainer explainer(shown, [&](std::string_view line) { lines.emplace_back(line); });
  // A step of one more than the size hands the whole stream over in a single feed(). It also keeps
  // the step above zero for an empty stream, where the loop makes no pass and only finish() is
  // called.
  if (piece == 0) piece = bytes.size() + 1;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    // The last piece may be shorter: 4096 bytes in pieces of 1000 end with one of 96.
    explainer.feed(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)));
  }
  // Only finish() tells the explainer that no more bytes follow. A command still waiting for its
  // number, such as ESC 3 at the end, is reported as cut off from here.
  explainer.finish();
  return lines;
}

// Takes the characters as they are, without a terminating NUL, so the offsets in the expected
// lines count just the text.
Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Builds the bytes of each named menu item by itself, so the expected name and label come from the
// menus and a new item is covered without a change here.
TEST(Explain, EveryCommandOfTheListIsFoundByItsBytesWithItsNameLabelAndNumber) {
  for (const PrinterMenu* menu : printer_menus()) {
    for (const SubmenuItem& item : menu->items) {
      // Items without a name have nothing for a line to name, so they are passed over.
      if (item.name.empty()) continue;
      SCOPED_TRACE(item.name);
      // The bytes the panel sends, with 7 where a prompt's number goes.
      Bytes bytes;
      std::string named(item.name);
      if (const auto* command = std::get_if<Command>(&item.does)) {
        bytes.assign(command->bytes.begin(), command->bytes.end());
      } else {
        // A named item that is not a Command has to be a Prompt; std::get throws for anything
        // else, which fails the test.
        const auto& prompt = std::get<Prompt>(item.does);
        bytes.assign(prompt.before.begin(), prompt.before.end());
        bytes.push_back(7);
        bytes.insert(bytes.end(), prompt.after.begin(), prompt.after.end());
        named += "=7";
      }
      // Labels may be padded with blanks at the end, which the explained line leaves out. Blanks
      // inside a label stay.
      std::string_view label = item.label;
      while (label.ends_with(' ')) label.remove_suffix(1);
      named += ", " + std::string(label);
      const auto lines = explained(bytes);
      // A second line would mean that the command was split or that some of its bytes were taken
      // for something else.
      ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
      EXPECT_EQ(lines[0].rfind("0: ", 0), 0u) << lines[0];
      // The reading of its own codes, first or after the other one's.
      const bool ibm = menu->codes == CodeSet::ibm;
      // Where both codes read the same bytes, the IBM reading comes second: ESC 4 gives
      // "italics-on, ...; or ibm-top-of-form, ...". An IBM command with no other reading, such as
      // ESC J 255, follows the colon directly, as the commands of the other code do.
      EXPECT_NE(lines[0].find((ibm && lines[0].find("; or ") != std::string::npos ? "; or " : ": ") + named),
                std::string::npos)
          << lines[0];
      // The stream ends right after the command, so a complete command must not be taken for the
      // start of a longer one.
      EXPECT_EQ(lines[0].find("cut off"), std::string::npos) << lines[0];
    }
  }
}

// Compares whole lines, each made of the offset of its first byte, the bytes or the length of a
// text run, and what they mean.
TEST(Explain, StreamsAreToldCommandByCommandWithTheirOffsets) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::vector<std::string> lines;
  };
  // Some cases need bytes held back until later ones decide. ESC 5 SOH is one IBM command but ESC
  // 5 and a spare SOH in the Epson reading, so one line covers all three bytes. ESC 5 followed by
  // x fits only the Epson command, which ends after two bytes and leaves x as text at offset 10.
  const Case cases[] = {
      {"numbers at their ends",
       {esc, '3', 0, esc, '3', 255, esc, 'J', 255, esc, 'C', 255},
       {"0: ESC 3 0: spacing-n/216=0, n/216 inch spacing", "3: ESC 3 255: spacing-n/216=255, n/216 inch spacing",
        "6: ESC J 255: ibm-line-feed-n/216=255, n/216 line feed",
        "9: ESC C 255: page-length-lines=255, sEt page length in lines"}},
      {"a number that is a command's byte is still the number",
       {esc, '3', esc, esc, 'N', 12, 10},
       {"0: ESC 3 27: spacing-n/216=27, n/216 inch spacing",
        "3: ESC N 12: skip-perforation=12, set sKip-over-perforation", "6: LF: line-feed, Line feed"}},
      {"ESC C NUL starts the length in inches, not zero lines",
       {esc, 'C', 0, 11},
       {"0: ESC C NUL 11: page-length-inches=11, set paGe length in inches"}},
      {"text between commands",
       [] {
         // Ten characters and the carriage return make 11 bytes, which puts the form feed at
         // offset 11 and the next run at 12. Carriage return and tab stay part of the text, while
         // a form feed ends the run.
         Bytes b = text("Invoice 42\r");
         b.push_back(12);
         const Bytes rest = text("\tTotal");
         b.insert(b.end(), rest.begin(), rest.end());
         return b;
       }(),
       {"0: 11 bytes of text: <Invoice 42\r>", "11: FF: form-feed, Form feed", "12: 6 bytes of text: <\tTotal>"}},
      {"a long run shows its start",
       text(std::string(100, 'x')),
       {"0: 100 bytes of text: <" + std::string(40, 'x') + ">.."}},
      {"the longest command wins; its start alone is a command too",
       {esc, 'x', 1, esc, 'k', 0, esc, 'x', 1, esc, 'x', 0},
       {"0: ESC x SOH ESC k NUL: roman, roMan", "6: ESC x SOH: lq, LQ/NLQ", "9: ESC x NUL: draft, Draft"}},
      {"escape sequences of no command",
       {esc, 'x', '5', esc, 'Q', 'P', esc, esc, 'E', esc, 'x', esc, 'F'},
       {"0: ESC x 5: not a command of the panel", "3: ESC Q: not a command of the panel", "5: 1 byte of text: <P>",
        "6: ESC: not a command of the panel", "7: ESC E: emphasized-on, Emphasized      On",
        "9: ESC x: not a command of the panel", "11: ESC F: emphasized-off, eMphasized      Off"}},
      {"bytes both codes read",
       {esc, '4', 18, esc, '2', esc, '5', 1, esc, '5', 'x', esc, 'A', 36, esc, '2'},
       {"0: ESC 4: italics-on, Italics        On; or ibm-top-of-form, set Top of form",
        "2: DC2: condensed-off, cOndensed      Off; or ibm-pica, Pica",
        "3: ESC 2: spacing-1/6, 1/6   inch spacing; or ibm-spacing-1/6, 1/6   line spacing",
        "5: ESC 5 SOH: italics-off, itAlics        Off, then SOH; or ibm-autoline-feed-on, Autoline feed  On",
        "8: ESC 5: italics-off, itAlics        Off", "10: 1 byte of text: <x>",
        "11: ESC A 36 ESC 2: spacing-n/72=36, n/72  inch spacing, then spacing-1/6, 1/6   inch spacing; or "
        "ibm-spacing-n/72=36, n/72  line spacing"}},
      {"ESC A n alone is the Epson spacing", {esc, 'A', 0}, {"0: ESC A 0: spacing-n/72=0, n/72  inch spacing"}},
      {"a command cut off at the end", {'a', esc, '3'}, {"0: 1 byte of text: <a>", "1: ESC 3: cut off at the end"}},
      {"a lone ESC at the end", {esc}, {"0: ESC: cut off at the end"}},
      {"the length in inches without its number", {esc, 'C', 0}, {"0: ESC C NUL: cut off at the end"}},
      {"the IBM spacing without its ESC 2",
       {esc, 'A', 5, esc},
       {"0: ESC A 5: spacing-n/72=5, n/72  inch spacing", "3: ESC: cut off at the end"}},
      {"nothing at all", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(explained(c.bytes), c.lines);
    // Fed singly, every command longer than one byte is split between calls, so this fails if the
    // explainer loses what it has read so far.
    EXPECT_EQ(explained(c.bytes, 1), c.lines) << "a byte at a time";
  }
}

TEST(Explain, RandomBytesAreToldTheSameHoweverTheyComeAndEveryByteIsAccountedFor) {
  // The fixed seed gives the same streams on each run, so a failing round can be repeated.
  std::mt19937 random(28);
  for (int round = 0; round < 20; ++round) {
    Bytes bytes(4096);
    // Half of the rounds mostly escapes and the bytes of commands, where the decoding is busiest.
    const std::string busy =
        "\x1b\x1b\x1b\x1b\x1b"
        "AC0x5\x01\x02\x12\n";
    // The literal above is in two parts because a hex escape takes in all the hex digits after it,
    // and the A and C that follow would become part of the last \x1b.
    for (std::uint8_t& b : bytes) {
      const auto r = static_cast<std::uint8_t>(random());
      // Odd rounds pick from the 14 characters of busy, five of them ESC, so more than a third of
      // the bytes start an escape sequence.
      b = round % 2 == 0 ? r : static_cast<std::uint8_t>(busy[r % busy.size()]);
    }
    SCOPED_TRACE(round);
    const auto whole = explained(bytes);
    // Most of these sizes do not divide 4096, so the pieces cut commands at shifting places and
    // the last piece is a short one.
    for (std::size_t piece : {1, 2, 5, 7, 1000}) EXPECT_EQ(explained(bytes, piece), whole) << piece;
    // Each line starts where the one before ended, the last ends with the stream: a run of
    // text says how long it is, any other line shows its bytes one by one.
    std::uint64_t next = 0;
    for (const std::string& line : whole) {
      const std::size_t colon = line.find(": ");
      ASSERT_EQ(std::stoull(line.substr(0, colon)), next) << line;
      // The field between the first two colons: "3: ESC 3 255: spacing..." gives "ESC 3 255".
      const std::string field = line.substr(colon + 2, line.find(": ", colon + 2) - colon - 2);
      if (field.ends_with(" of text")) {
        // stoull stops at the first character that is no digit, so "11 bytes of text" gives 11.
        next += std::stoull(field);
      } else {
        // The bytes are parted by single blanks, so "ESC 3 255" with its two blanks counts as
        // three bytes.
        next += static_cast<std::uint64_t>(std::count(field.begin(), field.end(), ' ') + 1);
      }
    }
    // The loop checks only where lines start; this catches bytes missing after the last one.
    EXPECT_EQ(next, bytes.size());
  }
}

}  // namespace
}  // namespace zok
