#include <gtest/gtest.h>

#include "pc/keys.h"
#include "pc/sim/sim_pc.h"
#include "screen/menu.h"
#include "screen/window.h"
#include "support/screen_fixture.h"

namespace zok {
namespace {

// A small two-column menu. Reading order: alpha Bravo chArlie delta echo; column order:
// alpha chArlie echo Bravo delta.
struct Fixture {
  SimPc pc;
  Panel p{pc};
  std::vector<std::string> ran;
  Fixture() { screen_init(p); }

  void define(int initial_tag, int layout, bool b_selectable = true) {
    menu_begin(p, 5, 10, 10, 40, 3, 0x1E, 0x1E, menu_shadow_hook);
    auto run = [this](const char* name) { return [this, name] { ran.push_back(name); }; };
    menu_item(p, 0, 1, "alpha", 'a', 1, 0, run("alpha"));
    menu_item(p, 0, 15, "Bravo", 'B', 2, b_selectable ? 0 : 2, b_selectable ? run("Bravo") : Action{});
    menu_item(p, 1, 1, "chArlie", 'A', 3, 0, run("chArlie"));
    menu_item(p, 1, 15, "delta", 'd', 4, 0, run("delta"));
    menu_item(p, 3, 8, "echo", 'e', 5, 0, run("echo"));
    menu_end(p, initial_tag, layout, 0x1D, 0x1F, 0x13, 0x4F);
  }
  // The label under the bar each time the menu waited for a key.
  std::vector<std::string> bars;
  void watch() {
    pc.on_key_wait = [this] {
      std::string bar;
      for (int row = 6; row <= 9; ++row) {
        for (int col = 11; col <= 39; ++col) {
          if (pc.video().at(row, col).attr == 0x4F) bar += static_cast<char>(pc.video().at(row, col).ch);
        }
      }
      bars.push_back(bar);
    };
  }
};

TEST(Menu, DrawsItemsWithTheirHotKeyAndTheBarOnTheInitialItem) {
  Fixture f;
  f.define(3, 3);
  f.pc.key(key::esc);
  std::string attrs;
  f.pc.on_key_wait = [&] {
    attrs = test::screen_attrs(f.pc.video(), 6, 6,
                               {{'m', 0x1D}, {'h', 0x1F}, {'r', 0x4F}, {'y', 0x1E}, {'.', 0x07}, {'s', 0x08}});
  };
  EXPECT_EQ(menu_run(f.p), -1);
  // Row 6: "alpha" with its a, "Bravo" with its B; the window's shadow on columns 41-42.
  EXPECT_EQ(attrs.substr(10, 33), "yyhmmmmyyyyyyyyyhmmmmyyyyyyyyyyss");
}

TEST(Menu, TheFirstCaseSensitiveHotKeyLetterIsHighlightedOnlyOnce) {
  Fixture f;
  f.define(1, 3);
  f.pc.key(key::esc);
  std::string attrs;
  f.pc.on_key_wait = [&] {
    attrs = test::screen_attrs(f.pc.video(), 7, 7, {{'m', 0x1D}, {'h', 0x1F}, {'r', 0x4F}, {'y', 0x1E}});
  };
  menu_run(f.p);
  EXPECT_EQ(attrs.substr(12, 7), "mmhmmmm");  // "chArlie": the capital A, not the a
}

TEST(Menu, KeysFollowReadingAndColumnOrderAndWrap) {
  struct Case {
    std::vector<std::uint16_t> keys;
    int layout;
    const char* bar;
  };
  const Case cases[] = {
      {{key::down}, 3, "chArlie"},  // column order: alpha, chArlie, echo, Bravo, delta
      {{key::down, key::down}, 3, "echo"},
      {{key::down, key::down, key::down}, 3, "Bravo"},
      {{key::end, key::down}, 3, "Bravo"},  // echo is last in reading order, not in column order
      {{key::end, key::down, key::down, key::down}, 3, "alpha"},
      {{key::right}, 3, "Bravo"},
      {{key::right, key::right}, 3, "chArlie"},
      {{key::up}, 3, "echo"},  // wraps to the last item in reading order
      {{key::left}, 3, "echo"},
      {{key::home}, 3, "alpha"},
      {{key::right}, 2, "alpha"},  // without bit 1 Left and Right do nothing
      {{key::down}, 1, "alpha"},   // without bit 2 Up and Down do nothing
  };
  for (const Case& c : cases) {
    Fixture f;
    f.watch();
    f.define(1, c.layout);
    for (std::uint16_t k : c.keys) f.pc.key(k);
    f.pc.key(key::esc);
    menu_run(f.p);
    EXPECT_EQ(f.bars.back(), c.bar) << "case ending in " << c.bar << " layout " << c.layout;
    EXPECT_TRUE(f.ran.empty());
  }
}

TEST(Menu, PassesOverItemsThatCannotBeSelected) {
  Fixture f;
  f.watch();
  f.define(2, 3, false);  // the initial item cannot be selected: the bar starts on the first
  f.pc.keys({key::right, key::for_char('b'), key::esc});
  menu_run(f.p);
  EXPECT_EQ(f.bars, (std::vector<std::string>{"alpha", "chArlie", "chArlie"}));
  EXPECT_TRUE(f.ran.empty());  // a not-selectable item's hot key matches nothing
}

TEST(Menu, HotKeysIgnoreCaseForLettersAndRunTheActionWithTheBarKept) {
  Fixture f;
  f.watch();
  f.define(1, 3);
  f.pc.keys({key::for_char('D'), key::for_char('a'), key::enter, key::for_char('x'), key::esc});
  menu_run(f.p);
  // 'a' matches alpha and chArlie's A: the item defined later wins.
  EXPECT_EQ(f.ran, (std::vector<std::string>{"delta", "chArlie", "chArlie"}));
  EXPECT_EQ(f.bars, (std::vector<std::string>{"alpha", "delta", "chArlie", "chArlie", "chArlie"}));
}

TEST(Menu, EnterAndEscCarryExactCodesOnly) {
  Fixture f;
  f.define(1, 3);
  // Ctrl+M and Ctrl+[ yield the same characters with other scan codes: no item, no exit.
  f.pc.keys({0x320D, 0x1A1B, key::esc});
  EXPECT_EQ(menu_run(f.p), -1);
  EXPECT_TRUE(f.ran.empty());
  EXPECT_EQ(f.pc.keys_left(), 0u);
}

TEST(Menu, ActionsRunOverTheMenuAndTheCursorComesBackToItsFirstCell) {
  Fixture f;
  test::fill_pattern(f.pc.video());
  const test::Snapshot before = test::snapshot(f.pc.video());
  menu_begin(f.p, 5, 10, 10, 40, 3, 0x1E, 0x1E, menu_shadow_hook);
  int cursor_row_in_action = -1;
  menu_item(f.p, 0, 1, "open", 'o', 1, 0, [&] {
    win_open(f.p, 12, 0, 20, 20, 0, 0x4F, 0x4F);
    cursor_row_in_action = f.pc.video().cursor_row();
    win_close(f.p);
  });
  menu_end(f.p, 1, 2, 0x1D, 0x1F, 0, 0x4F);
  test::Snapshot waiting{};
  std::vector<test::Snapshot> waits;
  f.pc.on_key_wait = [&] { waits.push_back(test::snapshot(f.pc.video())); };
  f.pc.keys({key::enter, key::esc});
  menu_run(f.p);
  EXPECT_EQ(cursor_row_in_action, 13);
  ASSERT_EQ(waits.size(), 2u);
  EXPECT_EQ(waits[1], waits[0]);
  EXPECT_EQ(waits[0].cursor_row, 6);
  EXPECT_EQ(waits[0].cursor_col, 11);
  EXPECT_EQ(test::snapshot(f.pc.video()).cells, before.cells);
}

TEST(Menu, AMenuWhoseWindowCannotOpenReturnsAtOnce) {
  Fixture f;
  f.define(1, 3);
  f.pc.mem_fails = [](std::size_t) { return true; };
  EXPECT_EQ(menu_run(f.p), -1);
  EXPECT_TRUE(f.pc.events().empty());
  EXPECT_EQ(menu_run(f.p), -1);  // the definition was used up
}

}  // namespace
}  // namespace zok
