// The shell item of the main menu on the simulated PC: what the user sees before, during and
// after the shell, and what goes to standard output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program.h"
#include "pc/keys.h"
#include "pc/sim/sim_pc.h"
#include "support/screen_fixture.h"

namespace zok {
namespace {

using Kind = SimPc::Event::Kind;

constexpr const char* banner = "ZOK-Print Dos shell               Type EXIT to return....\n";

// What the program showed at each key wait and inside the shell.
struct Seen {
  std::vector<test::Snapshot> waits;
  std::vector<std::string> wait_texts;
  std::vector<test::Snapshot> in_shell;
  std::string stdout_in_shell;
};

Seen run(SimPc& pc) {
  Seen r;
  pc.on_key_wait = [&] {
    r.waits.push_back(test::snapshot(pc.video()));
    r.wait_texts.push_back(test::screen_text(pc.video(), 0, 24));
  };
  auto user_work = std::move(pc.on_shell);
  pc.on_shell = [&, user_work] {
    r.in_shell.push_back(test::snapshot(pc.video()));
    r.stdout_in_shell = pc.stdout_text();
    if (user_work) user_work();
  };
  EXPECT_EQ(run_program(pc), 0);
  return r;
}

std::vector<Kind> kinds(const SimPc& pc) {
  std::vector<Kind> out;
  for (const auto& e : pc.events()) out.push_back(e.kind);
  return out;
}

// Every cell blank in one attribute.
std::string blank_cells(std::uint8_t attr) {
  std::string cells;
  for (int i = 0; i < 25 * 80; ++i) {
    cells += ' ';
    cells += static_cast<char>(attr);
  }
  return cells;
}

TEST(OsShell, ClearsWritesTheBannerRunsTheShellAndGivesThePanelBack) {
  // The same panel with the bar moved onto the item without running it.
  SimPc moved;
  moved.video().set_cursor_shape({11, 12});
  moved.keys({key::end, key::esc});
  const Seen reference = run(moved);
  ASSERT_EQ(reference.waits.size(), 2u);

  SimPc pc;
  pc.video().set_cursor_shape({11, 12});
  pc.type("S");
  pc.key(key::esc);
  const Seen r = run(pc);

  ASSERT_EQ(r.in_shell.size(), 1u);
  const test::Snapshot& shell = r.in_shell[0];
  EXPECT_EQ(shell.cells, blank_cells(0x0A));
  EXPECT_EQ(shell.cursor_row, 0);
  EXPECT_EQ(shell.cursor_col, 0);
  // Visible again, in the shape the program hid at start.
  EXPECT_EQ(shell.shape_start, 11);
  EXPECT_EQ(shell.shape_end, 12);
  EXPECT_EQ(r.stdout_in_shell, banner);

  ASSERT_EQ(r.waits.size(), 2u);
  EXPECT_EQ(r.waits[1], reference.waits[1]) << r.wait_texts[1];
  EXPECT_TRUE(r.waits[1].shape_start & 0x30);
  EXPECT_EQ(pc.stdout_text(), banner);
  EXPECT_EQ(kinds(pc), (std::vector<Kind>{Kind::key_read, Kind::stdout_write, Kind::shell, Kind::key_read}));
}

TEST(OsShell, MonochromeClearsInWhiteOnBlack) {
  SimPc pc(25, 80, false);
  pc.type("s");
  pc.key(key::esc);
  const Seen r = run(pc);
  ASSERT_EQ(r.in_shell.size(), 1u);
  EXPECT_EQ(r.in_shell[0].cells, blank_cells(0x0F));
}

TEST(OsShell, ACursorShapeSetInTheShellIsTheOneGivenBackAtTheEnd) {
  SimPc pc;
  pc.type("s");
  pc.key(key::esc);
  pc.on_shell = [&] { pc.video().set_cursor_shape({2, 7}); };
  run(pc);
  EXPECT_EQ(pc.video().cursor_shape(), (CursorShape{2, 7}));
}

TEST(OsShell, AFailedScreenCopyShowsTheBoxFirstRunsTheShellAfterTheKeyAndDoesNotRepaint) {
  SimPc pc;
  int copies = 0;
  // The start-up copy succeeds; the shell's copy of the same size fails.
  pc.mem_fails = [&](std::size_t bytes) { return bytes == 25 * 80 * 2 + 1 && ++copies == 2; };
  pc.type("S");
  // Typed after the box has thrown away the keys typed ahead.
  pc.key_at(1, key::for_char('x'));
  pc.key_at(2, key::esc);
  const Seen r = run(pc);

  ASSERT_EQ(r.waits.size(), 3u);
  const std::string& box = r.wait_texts[1];
  EXPECT_NE(box.find("[ Error ]"), std::string::npos) << box;
  EXPECT_NE(box.find(" Could not save screen to memory "), std::string::npos) << box;
  // The cursor was shown before the box.
  EXPECT_FALSE(r.waits[1].shape_start & 0x30);
  EXPECT_EQ(kinds(pc), (std::vector<Kind>{Kind::key_read, Kind::stdout_write, Kind::key_discard, Kind::key_read,
                                          Kind::stdout_write, Kind::shell, Kind::key_read}));
  EXPECT_EQ(pc.stdout_text(), std::string("\a") + banner);

  // The box was closed before the clear; after the shell the cleared screen stays.
  ASSERT_EQ(r.in_shell.size(), 1u);
  EXPECT_EQ(r.in_shell[0].cells, blank_cells(0x0A));
  EXPECT_EQ(r.waits[2].cells, blank_cells(0x0A));
  EXPECT_TRUE(r.waits[2].shape_start & 0x30);
}

}  // namespace
}  // namespace zok
