// Moving the bar in the submenus: the orders of the two-column menus, the wraps, the items
// that cannot be chosen, and a fresh start on every opening.
#include <gtest/gtest.h>

#include "pc/keys.h"
#include "program_run.h"

namespace zok {
namespace {

using test::ProgramRun;

TEST(SubmenuMoves, BarLandsWhereTheOrderSays) {
  struct Case {
    char menu;
    std::vector<std::uint16_t> keys;
    std::string_view bar;
  };
  const std::uint16_t down = key::down;
  const Case cases[] = {
      // Down runs down the left column, then on at the top of the right one, then wraps.
      {'Y', {down, down, down, down}, "itAlics        Off"},
      {'Y', {down, down, down, down, down}, "pRoportional   On "},
      {'Y', {key::end}, "double heiGht  Off"},
      {'Y', {key::end, down}, "LQ/NLQ            "},
      {'Y', {key::left}, "Condensed      On "},
      // Up and Left wrap to the last item in reading order, the row of its own.
      {'O', {key::up}, "Cancel skip-over-perforation"},
      {'O', {key::left}, "Cancel skip-over-perforation"},
      {'O', {key::right}, "half Speed        Off"},
      {'O', {key::up, down}, "sound Beeper        "},
      {'O', {key::end, key::up}, "paper-Out sensor  Off"},
      {'B', {key::right}, "1/6   line spacing"},
      {'B', {down, down, down, down, down, down}, "1/6   line spacing"},
      // The one-column menus do nothing on Left and Right.
      {'L', {key::left, key::right}, "1/8   inch spacing "},
      {'L', {key::up}, "n/72  inch spacing "},
      {'L', {key::end, down}, "1/8   inch spacing "},
      {'E', {key::right, key::home}, "High density       "},
      {'E', {key::end}, "uNderlining     Off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.menu) + " to " + std::string(c.bar));
    ProgramRun r;
    r.type(std::string{c.menu});
    for (std::uint16_t k : c.keys) r.pc.key(k);
    r.type("\x1b\x1b");
    r.run();
    EXPECT_EQ(test::bar_text(r.screens[1 + c.keys.size()]), c.bar);
    EXPECT_TRUE(r.pc.printed().empty());
  }
}

TEST(SubmenuMoves, AutoSheetFeedItemsCannotBeChosen) {
  ProgramRun r;
  r.type("OAaTt\x1b\x1b");
  r.run();
  for (std::size_t i = 2; i <= 5; ++i)
    EXPECT_EQ(test::dump(r.screens[i]), test::dump(r.screens[1])) << "after key " << i - 1;
  EXPECT_TRUE(r.pc.printed().empty());
  EXPECT_EQ(r.pc.status_reads(), 0);
}

// Wherever the bar was left, the next opening starts on the initial item.
TEST(SubmenuMoves, EveryOpeningStartsOnTheInitialItem) {
  struct Case {
    char menu;
    std::string_view initial;
  };
  const Case cases[] = {
      {'L', "1/8   inch spacing "},   {'Y', "Draft             "}, {'E', "Emphasized      On "},
      {'O', "Half speed        On "}, {'B', "Draft             "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.menu);
    ProgramRun r;
    r.type(std::string{c.menu});
    r.pc.keys({key::end, key::up, key::esc});
    r.type(std::string{c.menu, '\x1b', '\x1b'});
    r.run();
    ASSERT_EQ(r.screens.size(), 7u);
    EXPECT_NE(test::bar_text(r.screens[3]), c.initial);
    EXPECT_EQ(test::bar_text(r.screens[5]), c.initial);
    EXPECT_EQ(test::dump(r.screens[5]), test::dump(r.screens[1]));
  }
}

}  // namespace
}  // namespace zok
