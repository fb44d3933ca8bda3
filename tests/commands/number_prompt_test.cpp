// The seven numeric prompts, through the real prompt from the main menu: the window, the line
// editing, the number's byte among the command's bytes, and the order at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "pc/cp437.h"
#include "pc/keys.h"
#include "program_run.h"

namespace zok {
namespace {

using test::ProgramRun;
using Kind = SimPc::Event::Kind;

constexpr std::uint8_t border_attr = 0x4E;
constexpr std::uint8_t text_attr = 0x41;

// A rectangle of the screen as text, glyphs in UTF-8, rows joined by line feeds.
std::string rect_text(const Video& video, int top, int left, int bottom, int right) {
  std::string out;
  for (int row = top; row <= bottom; ++row) {
    for (int col = left; col <= right; ++col) out += cp437_to_utf8(video.at(row, col).ch);
    if (row < bottom) out += '\n';
  }
  return out;
}

// The interior row of the n/216 prompt (columns 16-64) as text, and whether it is all in the
// prompt's text attribute.
std::string n216_row(const Video& video) { return rect_text(video, 23, 16, 23, 64); }
bool n216_row_in_text_attr(const Video& video) {
  for (int col = 16; col <= 64; ++col) {
    if (video.at(23, col).attr != text_attr) return false;
  }
  return true;
}
std::string padded(std::string_view text) { return std::string(text) + std::string(49 - text.size(), ' '); }

TEST(NumberPrompt, TypedLineGivesTheValueByte) {
  struct Case {
    std::string_view item;  // main-menu and submenu hot keys
    std::string_view line;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {"L2", "300", {0x1B, 0x33, 0x2C}},
      {"L2", "-1", {0x1B, 0x33, 0xFF}},
      {"L2", "256", {0x1B, 0x33, 0x00}},
      {"L2", "  42abc", {0x1B, 0x33, 42}},
      {"L2", "+7", {0x1B, 0x33, 7}},
      {"L2", "12 34", {0x1B, 0x33, 12}},
      {"L2", "4294967296", {0x1B, 0x33, 0xFF}},
      {"L2", "-4294967296", {0x1B, 0x33, 0x00}},
      {"L2", "4294967295", {0x1B, 0x33, 0xFF}},
      {"L2", "-4294967295", {0x1B, 0x33, 0x01}},
      {"L2", "99999999999999999999", {0x1B, 0x33, 0xFF}},
      // No number: the value stays at its start, 0.
      {"L2", "", {0x1B, 0x33, 0}},
      {"L2", "   ", {0x1B, 0x33, 0}},
      {"L2", "-", {0x1B, 0x33, 0}},
      {"L2", "+", {0x1B, 0x33, 0}},
      {"L2", "- 5", {0x1B, 0x33, 0}},
      {"L2", "x5", {0x1B, 0x33, 0}},
      // Each of the seven prompts with its bytes around the value.
      {"Ln", "85", {0x1B, 0x41, 85}},
      {"LN", "3", {0x1B, 0x41, 3}},
      {"OE", "0", {0x1B, 0x43, 0x00}},
      {"OG", "11", {0x1B, 0x43, 0x00, 0x0B}},
      {"OK", "6", {0x1B, 0x4E, 6}},
      {"B7", "36", {0x1B, 0x41, 0x24, 0x1B, 0x32}},
      {"B2", "255", {0x1B, 0x4A, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item) + " \"" + std::string(c.line) + "\"");
    ProgramRun r;
    r.type(c.item);
    r.type(c.line);
    r.type("\r\x1b\x1b");
    r.run();
    EXPECT_TRUE(test::sent_once(r.pc, c.bytes));
  }
}

TEST(NumberPrompt, WindowOnTheBottomRowsWithTheCursorAfterTheText) {
  struct Case {
    std::string_view item;
    int left, right;
    std::string_view text;
  };
  const Case cases[] = {
      {"L2", 15, 65, "  Enter a number between 0 - 255 : "}, {"Ln", 16, 64, " Enter number between 0 - 85 : "},
      {"OE", 15, 65, " Enter number between 1 - 127 : "},    {"OG", 15, 65, " Enter number between 1 - 22 : "},
      {"OK", 15, 65, " Enter number between 1 - 127 : "},    {"B7", 16, 64, " Enter number between 0 - 85 : "},
      {"B2", 15, 65, " Enter number between 0 - 255 : "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    ProgramRun r;
    r.type(c.item);
    r.type("\r\x1b\x1b");
    r.run();
    ASSERT_EQ(r.screens.size(), 5u);
    const Video& submenu = r.screens[1];
    const Video& prompt = r.screens[2];
    const auto width = static_cast<std::size_t>(c.right - c.left - 1);
    std::string top = "╒";
    std::string bottom = "╘";
    for (std::size_t i = 0; i < width; ++i) {
      top += "═";
      bottom += "═";
    }
    const std::string expected =
        top + "╕\n│" + std::string(c.text) + std::string(width - c.text.size(), ' ') + "│\n" + bottom + "╛";
    EXPECT_EQ(rect_text(prompt, 22, c.left, 24, c.right), expected);
    for (int row = 22; row <= 24; ++row) {
      for (int col = c.left; col <= c.right; ++col) {
        const bool border = row != 23 || col == c.left || col == c.right;
        EXPECT_EQ(prompt.at(row, col).attr, border ? border_attr : text_attr) << row << "," << col;
      }
    }
    // Every other cell is as in the submenu with its bar on the item.
    const Video& after = r.screens[3];
    EXPECT_EQ(test::dump_outside(prompt, 22, c.left, 24, c.right), test::dump_outside(after, 22, c.left, 24, c.right));
    EXPECT_EQ(prompt.cursor_row(), 23);
    EXPECT_EQ(prompt.cursor_col(), c.left + 1 + static_cast<int>(c.text.size()));
    EXPECT_FALSE(prompt.cursor_shape().hidden());
    // Enter on the empty line: the window is gone again and the cursor hidden.
    EXPECT_EQ(test::dump_outside(after, 0, 0, 21, 79), test::dump_outside(submenu, 0, 0, 21, 79));
    EXPECT_TRUE(after.cursor_shape().hidden());
  }
}

TEST(NumberPrompt, EchoAndBackspace) {
  ProgramRun r;
  r.type("L212");
  r.pc.keys({key::backspace, key::backspace, key::backspace});
  r.type("7\r\x1b\x1b");
  r.run();
  ASSERT_EQ(r.screens.size(), 11u);
  const Video& empty = r.screens[2];
  EXPECT_EQ(n216_row(r.screens[4]), padded("  Enter a number between 0 - 255 : 12"));
  EXPECT_TRUE(n216_row_in_text_attr(r.screens[4]));
  EXPECT_EQ(r.screens[4].cursor_col(), 53);
  // One Backspace blanks the 2 and steps back onto it.
  EXPECT_EQ(n216_row(r.screens[5]), padded("  Enter a number between 0 - 255 : 1"));
  EXPECT_TRUE(n216_row_in_text_attr(r.screens[5]));
  EXPECT_EQ(r.screens[5].cursor_col(), 52);
  // Back to the empty line, and a Backspace more changes nothing: the prompt text stays.
  EXPECT_EQ(test::dump(r.screens[6]), test::dump(empty));
  EXPECT_EQ(test::dump(r.screens[7]), test::dump(empty));
  EXPECT_EQ(n216_row(r.screens[8]), padded("  Enter a number between 0 - 255 : 7"));
  EXPECT_TRUE(test::sent_once(r.pc, {0x1B, 0x33, 7}));
}

// From the end of the text to the border there are 14 columns: the 14th character fills the
// last one and scrolls the one-row interior blank; the line itself goes on.
TEST(NumberPrompt, EchoWrapsAndScrollsTheRow) {
  ProgramRun r;
  r.type("L2");
  r.type("0000000000000");  // 13
  r.type("1");
  r.type("2");
  r.pc.keys({key::backspace, key::backspace});
  r.type("9\r\x1b\x1b");
  r.run();
  ASSERT_EQ(r.screens.size(), 23u);
  const Video& before_wrap = r.screens[15];
  EXPECT_EQ(n216_row(before_wrap), "  Enter a number between 0 - 255 : 0000000000000 ");
  EXPECT_EQ(before_wrap.cursor_col(), 64);
  const Video& wrapped = r.screens[16];
  EXPECT_EQ(n216_row(wrapped), padded(""));
  EXPECT_TRUE(n216_row_in_text_attr(wrapped));
  EXPECT_EQ(wrapped.cursor_row(), 23);
  EXPECT_EQ(wrapped.cursor_col(), 16);
  EXPECT_EQ(rect_text(wrapped, 22, 15, 22, 65), rect_text(r.screens[2], 22, 15, 22, 65)) << "the border stays";
  EXPECT_EQ(rect_text(wrapped, 24, 15, 24, 65), rect_text(r.screens[2], 24, 15, 24, 65));
  EXPECT_EQ(n216_row(r.screens[17]), padded("2"));
  EXPECT_EQ(r.screens[17].cursor_col(), 17);
  EXPECT_EQ(n216_row(r.screens[18]), padded(""));
  EXPECT_EQ(r.screens[18].cursor_col(), 16);
  // Backspace from the first column steps to the last one of the same row, without a scroll.
  EXPECT_EQ(n216_row(r.screens[19]), padded(""));
  EXPECT_EQ(r.screens[19].cursor_row(), 23);
  EXPECT_EQ(r.screens[19].cursor_col(), 64);
  EXPECT_TRUE(test::sent_once(r.pc, {0x1B, 0x33, 9}));
}

TEST(NumberPrompt, OtherKeysChangeNothing) {
  const std::uint16_t ignored[] = {key::esc,  key::tab,  key::shift_tab, key::left,       key::right, key::up,
                                   key::down, key::home, key::end,       key::pgup,       key::pgdn,  key::ins,
                                   key::del,  key::f1,   key::f12,       key::ctrl_break,
                                   0x1E01,   // Ctrl-A
                                   0x0E7F,   // Ctrl-Backspace, DEL
                                   0x00E1};  // a character above 126, typed with Alt and the keypad
  ProgramRun r;
  r.type("L24");
  for (std::uint16_t k : ignored) r.pc.key(k);
  // Only the character of a key counts: the keypad gives digits with Num Lock, and its Enter.
  r.pc.keys({0x4F31, 0xE00D});
  r.type("\x1b\x1b");
  r.run();
  const Video& typed = r.screens[3];
  for (std::size_t i = 0; i < std::size(ignored); ++i) {
    EXPECT_EQ(test::dump(r.screens[4 + i]), test::dump(typed)) << "after key " << std::hex << ignored[i];
  }
  EXPECT_TRUE(test::sent_once(r.pc, {0x1B, 0x33, 41}));
}

TEST(NumberPrompt, LineKeepsAtMost159Characters) {
  ProgramRun r;
  r.type("L2");
  r.type(std::string(159, '0'));
  r.type(std::string(41, '7'));
  r.type("\r\x1b\x1b");
  r.run();
  const Video& full = r.screens[2 + 159];
  EXPECT_EQ(test::dump(r.screens[2 + 200]), test::dump(full)) << "the 160th character and later are not echoed";
  EXPECT_TRUE(test::sent_once(r.pc, {0x1B, 0x33, 0}));
}

// Last byte, chirp, then cursor hidden and window closed: while the bytes and the tones go
// out, the window is on the screen (its row scrolled blank by Enter) and the cursor visible.
TEST(NumberPrompt, EndsWithBytesThenChirpThenClosing) {
  struct Seen {
    Kind kind;
    bool window;
    bool cursor_shown;
    bool row_blank;
  };
  ProgramRun r;
  std::vector<Seen> seen;
  r.pc.on_event = [&](const SimPc::Event& e) {
    const Video& v = r.pc.video();
    seen.push_back(
        {e.kind, v.at(22, 15) == Cell{0xD5, border_attr}, !v.cursor_shape().hidden(), n216_row(v) == padded("")});
  };
  r.type("L");
  r.pc.keys({key::down, key::down, key::down});
  r.type("\r5\r\x1b\x1b");
  r.run();
  ASSERT_EQ(r.screens.size(), 9u);
  EXPECT_TRUE(test::sent_once(r.pc, {0x1B, 0x33, 5}));
  auto first_send = std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.kind == Kind::printer_send; });
  auto next_key = std::find_if(first_send, seen.end(), [](const Seen& s) { return s.kind == Kind::key_read; });
  ASSERT_NE(next_key, seen.end());
  int sends = 0;
  for (auto it = first_send; it != next_key; ++it) {
    SCOPED_TRACE(it - first_send);
    EXPECT_TRUE(it->window);
    EXPECT_TRUE(it->cursor_shown);
    EXPECT_TRUE(it->row_blank);
    sends += it->kind == Kind::printer_send;
  }
  EXPECT_EQ(sends, 3);
  EXPECT_TRUE(std::none_of(next_key, seen.end(), [](const Seen& s) { return s.kind == Kind::port_out; }))
      << "the chirp is over";
  // Back in the submenu, the screen is as it was before Enter opened the prompt.
  EXPECT_EQ(test::dump(r.screens[7]), test::dump(r.screens[4]));
}

TEST(NumberPrompt, PrinterNotReadyBeforeAnyWindow) {
  ProgramRun r;
  r.pc.printer_statuses({0x18, 0x08});
  r.type("L2");
  // The error box throws away keys typed ahead: these two come while each box is shown.
  r.pc.key_at(1, key::for_char(' '));
  r.pc.key_at(2, key::for_char(' '));
  r.type("5\r\x1b\x1b");
  r.run();
  ASSERT_EQ(r.screens.size(), 8u);
  for (std::size_t box : {2u, 3u}) {
    SCOPED_TRACE(box);
    EXPECT_EQ(rect_text(r.screens[box], 16, 31, 16, 68), " Make sure printer is ON and ON LINE! ");
    EXPECT_EQ(rect_text(r.screens[box], 22, 0, 24, 79), rect_text(r.screens[1], 22, 0, 24, 79)) << "no prompt yet";
  }
  EXPECT_EQ(n216_row(r.screens[4]), padded("  Enter a number between 0 - 255 :"));
  EXPECT_EQ(r.pc.status_reads(), 3);
  EXPECT_EQ(r.pc.printed(), (std::vector<std::uint8_t>{0x1B, 0x33, 5}));
}

// Without its window the prompt asks in the submenu's window, sends and chirps all the same,
// and leaves that window open.
TEST(NumberPrompt, WindowThatCannotOpenGoesOnInTheActiveWindow) {
  ProgramRun r;
  bool fail_next = false;
  r.pc.on_event = [&](const SimPc::Event& e) {
    if (e.kind == Kind::key_read && e.value == key::for_char('2')) fail_next = true;
  };
  r.pc.mem_fails = [&](std::size_t) { return std::exchange(fail_next, false); };
  r.type("L2");
  r.pc.key_at(1, key::for_char(' '));
  r.type("7\r\x1b\x1b");
  r.run();
  ASSERT_EQ(r.screens.size(), 7u);
  const Video& box = r.screens[2];
  EXPECT_EQ(rect_text(box, 16, 31, 16, 53), " Could not open window ");
  EXPECT_EQ(rect_text(box, 22, 0, 24, 79), rect_text(r.screens[1], 22, 0, 24, 79));
  const Video& typing = r.screens[3];
  EXPECT_EQ(rect_text(typing, 13, 29, 14, 51), "  Enter a number betwee\nn 0 - 255 :  spacing   ");
  EXPECT_EQ(typing.at(13, 29).attr, 0x1E);
  EXPECT_FALSE(typing.cursor_shape().hidden());
  EXPECT_TRUE(test::sent_once(r.pc, {0x1B, 0x33, 7}));
  const Video& after = r.screens[5];
  EXPECT_EQ(rect_text(after, 12, 28, 14, 52), rect_text(typing, 12, 28, 13, 52) + "\n│n 0 - 255 : 7spacing   │")
      << "the submenu's window stays";
  EXPECT_TRUE(after.cursor_shape().hidden());
}

}  // namespace
}  // namespace zok
