// Every command item of the five submenus, run from the main menu by its hot key: the bytes
// the printer gets, the chirp, the bar, and the main menu given back on Esc.
#include <gtest/gtest.h>

#include <map>

#include "pc/keys.h"
#include "program_run.h"

namespace zok {
namespace {

using test::ProgramRun;

// Rows are brace-initialised, so the field order matters. Only the beeper item overrides the
// default chirp. Padding blanks in a label count, because it is compared with every cell under the
// bar.
struct ItemCase {
  char menu;  // the main menu's hot key
  char item;  // the item's hot key
  std::string_view label;
  std::vector<std::uint8_t> bytes;
  bool chirp = true;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ItemCase.
void PrintTo(const ItemCase& c, std::ostream* os) { *os << c.menu << " " << c.item << " \"" << c.label << "\""; }

// Hot keys repeat between menus: E is Elite in both Y and B, with different bytes. The pair of
// menu and label must be unique, since the test names are built from it.
const ItemCase item_cases[] = {
    {'L', '1', "1/8   inch spacing ", {27, 48}},
    {'L', '7', "7/72  inch spacing ", {27, 49}},
    {'L', '6', "1/6   inch spacing ", {27, 50}},

    {'Y', 'L', "LQ/NLQ            ", {27, 120, 1}},
    {'Y', 'M', "roMan             ", {27, 120, 1, 27, 107, 0}},
    {'Y', 'S', "Sans serif        ", {27, 120, 1, 27, 107, 1}},
    {'Y', 'D', "Draft             ", {27, 120, 0}},
    {'Y', 'P', "Pica              ", {27, 80}},
    {'Y', 'E', "Elite             ", {27, 77}},
    {'Y', 'I', "Italics        On ", {27, 52}},
    {'Y', 'A', "itAlics        Off", {27, 53}},
    {'Y', 'R', "pRoportional   On ", {27, 112, 1}},
    {'Y', 'T', "proporTional   Off", {27, 112, 0}},
    {'Y', 'C', "Condensed      On ", {15}},
    {'Y', 'O', "cOndensed      Off", {18}},
    {'Y', 'W', "double Width   On ", {27, 87, 1}},
    {'Y', 'U', "DoUble width   Off", {27, 87, 0}},
    {'Y', 'H', "double Height  On ", {27, 119, 1}},
    {'Y', 'G', "double heiGht  Off", {27, 119, 0}},

    {'E', 'H', "High density       ", {27, 120, 2}},
    {'E', 'E', "Emphasized      On ", {27, 69}},
    {'E', 'M', "eMphasized      Off", {27, 70}},
    {'E', 'D', "Double Strike   On ", {27, 71}},
    {'E', 'O', "dOuble Strike   Off", {27, 72}},
    {'E', 'S', "Superscript     On ", {27, 83, 0}},
    {'E', 'B', "suBscript       On ", {27, 83, 1}},
    {'E', 'T', "Sub/SuperscripT Off", {27, 84}},
    {'E', 'U', "Underlining     On ", {27, 45, 1}},
    {'E', 'N', "uNderlining     Off", {27, 45, 0}},

    {'O', 'H', "Half speed        On ", {27, 115, 1}},
    {'O', 'S', "half Speed        Off", {27, 115, 0}},
    {'O', 'I', "Immediate         On ", {27, 105, 1}},
    {'O', 'M', "iMmediate         Off", {27, 105, 0}},
    {'O', 'U', "Unidirectional    On ", {27, 85, 1}},
    {'O', 'N', "uNidirectional    Off", {27, 85, 0}},
    {'O', 'P', "Paper-out sensor  On ", {27, 57}},
    {'O', 'O', "paper-Out sensor  Off", {27, 56}},
    {'O', 'B', "sound Beeper        ", {7}, false},
    {'O', 'F', "Form feed           ", {12}},
    {'O', 'L', "Line feed           ", {10}},
    {'O', 'C', "Cancel skip-over-perforation", {27, 79}},

    {'B', 'D', "Draft             ", {27, 73, 0}},
    {'B', 'E', "Elite             ", {27, 58}},
    {'B', 'P', "Pica              ", {18}},
    {'B', 'N', "NLQ               ", {27, 73, 2}},
    {'B', 'T', "set Top of form   ", {27, 52}},
    {'B', '1', "1/6   line spacing", {27, 50}},
    {'B', 'A', "Autoline feed  On ", {27, 53, 1}},
    {'B', 'U', "aUtoline feed  Off", {27, 53, 0}},
    {'B', 'O', "Overscore      On ", {27, 95, 1}},
    {'B', 'V', "oVerscore      Off", {27, 95, 0}},
};

// The main menu waiting with its bar on the item that opens a submenu, reached with Down.
Video main_menu_on(char menu) {
  // Presses of Down from the item the main menu starts on; at() throws for a letter that is not
  // listed.
  const std::map<char, int> downs = {{'L', 1}, {'Y', 2}, {'E', 3}, {'B', 4}, {'O', 5}};
  ProgramRun r;
  for (int i = 0; i < downs.at(menu); ++i) r.pc.key(key::down);
  r.type("\x1b");
  r.run();
  // The last wait is the one Esc answers, so this is the screen after the final Down: for Y,
  // screens[2].
  return r.screens.back();
}

class CommandItem : public ::testing::TestWithParam<ItemCase> {};

TEST_P(CommandItem, SendsItsBytesByHotKeyAndEscGivesBackTheMainMenu) {
  const ItemCase& c = GetParam();
  ProgramRun r;
  // Four keys give four waits: main menu, opened submenu, submenu after the command, main menu
  // again.
  r.type(std::string{c.menu, c.item, '\x1b', '\x1b'});
  r.run();
  EXPECT_TRUE(test::sent_once(r.pc, c.bytes, c.chirp));
  ASSERT_EQ(r.screens.size(), 4u);
  EXPECT_EQ(test::bar_text(r.screens[2]), c.label) << "the bar stays on the item that ran";
  // The reference run never opens a submenu, so leftover cells, a misplaced bar or a changed
  // cursor show up as a difference.
  EXPECT_EQ(test::dump(r.screens[3]), test::dump(main_menu_on(c.menu)));
  EXPECT_EQ(r.pc.stdout_text(), "") << "no error box";
}

INSTANTIATE_TEST_SUITE_P(AllMenus, CommandItem, ::testing::ValuesIn(item_cases), [](const auto& test_case) {
  std::string name = std::string(1, test_case.param.menu) + "_";
  // Test names may hold only letters, digits and underscores. The cast is needed because isalnum
  // is undefined for negative char values.
  for (char ch : test_case.param.label) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  // Drops the underscores made from trailing padding: "1/8   inch spacing " in menu L becomes
  // L_1_8___inch_spacing.
  return name.substr(0, name.find_last_not_of('_') + 1);
});

// Enter after moving the bar runs the item under it.
TEST(CommandItemByEnter, RunsTheItemUnderTheBar) {
  struct Case {
    char menu;
    std::vector<std::uint16_t> moves;
    std::string_view label;
    std::vector<std::uint8_t> bytes;
  };
  // Moves count from the submenu's initial item: Y opens on Draft, and one Right crosses to
  // cOndensed in the other column.
  const Case cases[] = {
      {'L', {key::down, key::down}, "1/6   inch spacing ", {27, 50}},
      {'Y', {key::right}, "cOndensed      Off", {18}},
      {'E', {key::up}, "High density       ", {27, 120, 2}},
      {'O', {key::up}, "Cancel skip-over-perforation", {27, 79}},
      {'O', {key::right, key::right, key::right}, "sound Beeper        ", {7}},
      {'B', {key::end}, "oVerscore      Off", {27, 95, 0}},
      {'B', {key::home, key::right}, "1/6   line spacing", {27, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ProgramRun r;
    r.type(std::string{c.menu});
    for (std::uint16_t k : c.moves) r.pc.key(k);
    r.type("\r\x1b\x1b");
    r.run();
    // The expected chirp is derived from the bytes: only the beeper's single 7 goes without one.
    EXPECT_TRUE(test::sent_once(r.pc, c.bytes, c.bytes != std::vector<std::uint8_t>{7}));
    // screens[1] is the submenu before any move, so n moves end at screens[n + 1], the wait that
    // Enter answers. Two moves give screens[3], before the command runs.
    EXPECT_EQ(test::bar_text(r.screens[c.moves.size() + 1]), c.label);
    EXPECT_EQ(test::dump(r.screens.back()), test::dump(main_menu_on(c.menu)));
  }
}

// Items that send the same sequence send exactly the same bytes, and nothing is remembered
// from one command to the next.
TEST(CommandItemSequences, SameBytesBehindDifferentItems) {
  ProgramRun r;
  // The literals are split because a hex escape takes in every hex digit that follows: in "\x1bBT"
  // the B would join the number. The last Esc leaves the main menu.
  r.type(
      "YI\x1b"
      "BT\x1b"
      "L6\x1b"
      "B1\x1b"
      "YO\x1b"
      "BP\x1b"
      "YI\x1b"
      "\x1b");
  r.run();
  // YI and BT share 27 52, L6 and B1 share 27 50, YO and BP share 18. The second YI must match the
  // first despite the commands between them.
  EXPECT_EQ(r.pc.printed(), (std::vector<std::uint8_t>{27, 52, 27, 52, 27, 50, 27, 50, 18, 18, 27, 52}));
  EXPECT_EQ(r.pc.tones().size(), 7u * 5u);
  EXPECT_EQ(r.pc.status_reads(), 7);
}

}  // namespace
}  // namespace zok
