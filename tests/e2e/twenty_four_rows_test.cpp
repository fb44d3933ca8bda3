// The program on a terminal of 24 rows, the size most terminals open with: it shows rows 1-24
// of its 25-row screen while row 0 holds only paper, rows 0-23 while anything else stands
// there, each cell as on 80x25; a smaller terminal gets a notice that fits its width.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/main_screen_rows.h"
#include "e2e/tmux_session.h"
#include "support/temp_dir.h"

namespace zok::test {
namespace {

const std::string start_command = std::string("printf 'before the panel\\n'; exec '") + ZOK_BINARY + "'";

std::string joined(std::vector<std::string>::const_iterator from, std::vector<std::string>::const_iterator to) {
  std::string out;
  for (auto it = from; it != to; ++it) out += (it == from ? "" : "\n") + *it;
  return out;
}
// The main screen as a 24-row terminal shows it: rows 1-24.
const std::string main_screen_view = joined(main_screen.begin() + 1, main_screen.end());

// What `shown` (a terminal's cells) differs in from rows first, first + 1, ... of `reference`
// (the 80x25 screen): a line for each of the first few cells that differ, empty when none.
// A blank shows only its background and reverse video.
std::string differences(const StyledScreen& shown, const StyledScreen& reference, int first) {
  std::string out;
  int listed = 0;
  for (std::size_t r = 0; r < shown.size(); ++r) {
    const std::size_t from = r + static_cast<std::size_t>(first);
    if (from >= reference.size()) return out + "no row " + std::to_string(from) + " to compare with\n";
    for (std::size_t c = 0; c < shown[r].size() && c < reference[from].size(); ++c) {
      const StyledCell& a = shown[r][c];
      const StyledCell& b = reference[from][c];
      const bool blank = a.ch == U' ' && b.ch == U' ';
      if (a.ch == b.ch && a.bg == b.bg && a.reverse == b.reverse &&
          (blank || (a.fg == b.fg && a.bold == b.bold && a.blink == b.blink)))
        continue;
      if (++listed > 8) return out + "...\n";
      std::ostringstream line;
      line << "terminal row " << r << " col " << c << " (screen row " << from << "): U+" << std::hex
           << static_cast<unsigned>(a.ch) << " fg " << std::dec << a.fg << " bg " << a.bg << ", not U+" << std::hex
           << static_cast<unsigned>(b.ch) << " fg " << std::dec << b.fg << " bg " << b.bg << "\n";
      out += line.str();
    }
  }
  return out;
}

// Waits until the terminal shows `reference`'s rows from `first` on (taken afresh each time,
// for a reference session that may still be drawing); the differences that remain, if any.
std::string wait_for_view(TmuxSession& s, const std::function<StyledScreen()>& reference, int first) {
  std::string left;
  s.wait_until([&] {
    left = differences(s.cells(), reference(), first);
    return left.empty();
  });
  return left;
}

// The screen row of the main menu's bar (white on red in column 33), on a terminal that shows
// the screen from row `first`; -1 when there is none.
int bar_row(TmuxSession& s, int first) {
  constexpr int red = 1, white = 15;
  const StyledScreen cells = s.cells();
  for (int r = 10; r <= 19; ++r) {
    const StyledCell& c = cells[static_cast<std::size_t>(r - first)][33];
    if (c.fg == white && c.bg == red) return r;
  }
  return -1;
}

TEST(TwentyFourRows, TheMainScreenShowsRowsOneToTwentyFourAndMovesTheBarAsOnTwentyFive) {
  TmuxSession full({}, 80, 25, start_command);
  TmuxSession s({}, 80, 24, start_command);
  ASSERT_TRUE(full.wait_until([&] { return full.screen() == joined(main_screen.begin(), main_screen.end()); }))
      << full.screen();
  ASSERT_TRUE(s.wait_until([&] { return s.screen() == main_screen_view; })) << s.screen();

  struct Step {
    const char* key;
    int bar;  // the screen row of the bar afterwards
  };
  for (const Step& step : {Step{nullptr, 10}, Step{"Down", 11}, Step{"Up", 10}, Step{"End", 19}, Step{"Home", 10},
                           Step{"Up", 19}, Step{"Down", 10}}) {
    const std::string what = step.key ? step.key : "the start";
    if (step.key) {
      full.keys(step.key);
      s.keys(step.key);
    }
    EXPECT_TRUE(full.wait_until([&] { return bar_row(full, 0) == step.bar; })) << "after " << what;
    EXPECT_TRUE(s.wait_until([&] { return bar_row(s, 1) == step.bar; })) << "after " << what << ": " << s.screen();
    EXPECT_EQ(wait_for_view(
                  s, [&] { return full.cells(); }, 1),
              "")
        << "after " << what;
    EXPECT_FALSE(s.cursor_visible());
  }

  s.keys("Escape");
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_EQ(s.screen(), "before the panel" + std::string(23, '\n'));
  EXPECT_EQ(s.cursor_row(), 1);
  EXPECT_EQ(s.cursor_col(), 0);
  EXPECT_TRUE(s.cursor_visible());
  full.keys("Escape");
  EXPECT_EQ(full.wait_exit(), 0);
}

// A submenu, the error box of a printer that is not ready, and a prompt on the bottom rows,
// each where it stands on 80x25 and with the cursor there, then the main screen again.
TEST(TwentyFourRows, SubmenusTheErrorBoxAndPromptsStandWhereTheyDoOnTwentyFive) {
  // The printer's folder is made only once the error box stands: until then it is not ready.
  TempDir full_dir, short_dir;
  TmuxSession full({"ZOKPRINT_PRINTER=file:" + full_dir / "later/out"}, 80, 25, start_command);
  TmuxSession s({"ZOKPRINT_PRINTER=file:" + short_dir / "later/out"}, 80, 24, start_command);
  ASSERT_TRUE(full.wait_for("Master Control Center"));
  ASSERT_TRUE(s.wait_for("Master Control Center"));

  struct Step {
    std::vector<const char*> keys;
    const char* shows;  // text that stands once the step is done
    const char* gone;   // and text that does not
  };
  const Step steps[] = {
      {{"e"}, "Printer Enhancement Menu", "re-Initialize"},
      {{"u"}, " Make sure printer is ON and ON LINE! ", "no such text"},
      // (the printer's folder is made before this key)
      {{"Space"}, "Printer Enhancement Menu", "ON LINE!"},
      {{"Escape"}, "re-Initialize", "Printer Enhancement Menu"},
      {{"o"}, "Odds & Ends Menu", "re-Initialize"},
      {{"e"}, "Enter number between 1 - 127 :", "no such text"},
      {{"6", "6"}, "127 : 66", "no such text"},
      {{"Enter"}, "Odds & Ends Menu", "127 :"},
      {{"Escape"}, "re-Initialize", "Odds & Ends Menu"},
  };
  for (const Step& step : steps) {
    const std::string what = step.keys.front();
    if (what == "Space") {
      std::filesystem::create_directories(full_dir / "later");
      std::filesystem::create_directories(short_dir / "later");
    }
    for (const char* key : step.keys) {
      full.keys(key);
      s.keys(key);
    }
    for (TmuxSession* session : {&full, &s}) {
      EXPECT_TRUE(session->wait_until([&] {
        const std::string screen = session->screen();
        return screen.find(step.shows) != std::string::npos && screen.find(step.gone) == std::string::npos;
      })) << what
          << ": " << session->screen();
    }
    EXPECT_EQ(wait_for_view(
                  s, [&] { return full.cells(); }, 1),
              "")
        << "after " << what;
    EXPECT_EQ(s.cursor_visible(), full.cursor_visible()) << what;
    if (full.cursor_visible()) {
      EXPECT_EQ(s.cursor_row(), full.cursor_row() - 1) << what;
      EXPECT_EQ(s.cursor_col(), full.cursor_col()) << what;
    }
  }
  EXPECT_EQ(s.screen(), main_screen_view);  // the bar on the first item, as at the start
  s.keys("Escape");
  full.keys("Escape");
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_EQ(full.wait_exit(), 0);
  // Underlining on, then a page of 66 lines.
  const std::string sent =
      "\x1B-\x01\x1B"
      "CB";
  for (const TempDir* dir : {&full_dir, &short_dir}) {
    std::ifstream in(*dir / "later/out", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), sent) << dir->path();
  }
}

// The shell's screen reaches row 0: the terminal shows rows 0-23 with the banner on its top
// row, and the main screen's rows 1-24 again once the shell has ended.
TEST(TwentyFourRows, TheShellsScreenShowsTheTopRowsAndTheMainScreenComesBack) {
  TempDir home;
  const std::string command = "SHELL=/bin/sh " + start_command;
  TmuxSession full({"HOME=" + home.path().string(), "PS1=$ "}, 80, 25, command);
  TmuxSession s({"HOME=" + home.path().string(), "PS1=$ "}, 80, 24, command);
  ASSERT_TRUE(s.wait_until([&] { return s.screen() == main_screen_view; })) << s.screen();
  ASSERT_TRUE(full.wait_for("Master Control Center"));

  s.keys("s");
  full.keys("s");
  const std::string banner = "ZOK-Print Dos shell               Type EXIT to return....";
  ASSERT_TRUE(s.wait_until([&] { return s.screen().rfind(banner + "\n$", 0) == 0; })) << s.screen();
  ASSERT_TRUE(full.wait_until([&] { return full.screen().rfind(banner + "\n$", 0) == 0; })) << full.screen();
  // The screen cleared in light green on black, the banner in it, the shell's prompt below.
  EXPECT_EQ(wait_for_view(
                s, [&] { return full.cells(); }, 0),
            "");
  const StyledScreen shell = s.cells();
  constexpr int light_green = 10, black = 0;
  EXPECT_EQ(shell[0][0].fg, light_green);
  EXPECT_EQ(shell[0][0].bg, black);
  EXPECT_EQ(s.cursor_row(), 1);
  EXPECT_EQ(s.cursor_col(), 2);
  EXPECT_TRUE(s.cursor_visible());

  for (TmuxSession* session : {&s, &full}) {
    session->text("exit");
    session->keys("Enter");
  }
  ASSERT_TRUE(s.wait_until([&] { return s.screen() == main_screen_view; })) << s.screen();
  ASSERT_TRUE(full.wait_for("Master Control Center"));
  EXPECT_EQ(bar_row(s, 1), 19);
  EXPECT_EQ(wait_for_view(
                s, [&] { return full.cells(); }, 1),
            "");
  EXPECT_FALSE(s.cursor_visible());
  s.keys("Escape");
  full.keys("Escape");
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_EQ(full.wait_exit(), 0);
}

TEST(TwentyFourRows, ResizingWithASubmenuOpenRepaintsTheViewOfEachSize) {
  TmuxSession s({}, 80, 25, start_command);
  ASSERT_TRUE(s.wait_for("Master Control Center"));
  s.keys("e");
  ASSERT_TRUE(s.wait_for("Printer Enhancement Menu"));
  s.settle();
  const StyledScreen submenu = s.cells();
  struct Size {
    int rows;
    int first;  // the screen row on the terminal's top row
  };
  for (const Size& size : {Size{24, 1}, Size{25, 0}, Size{24, 1}, Size{25, 0}}) {
    s.resize(80, size.rows);
    EXPECT_EQ(wait_for_view(
                  s, [&] { return submenu; }, size.first),
              "")
        << size.rows << " rows";
  }
  s.resize(80, 24);
  ASSERT_EQ(wait_for_view(
                s, [&] { return submenu; }, 1),
            "");
  s.keys("Escape");
  EXPECT_TRUE(s.wait_until([&] { return s.screen() == main_screen_view; })) << s.screen();
  EXPECT_EQ(bar_row(s, 1), 14);  // on "Enhancement   ", which opened the submenu
  s.keys("Escape");
  EXPECT_EQ(s.wait_exit(), 0);
}

// The rows of the screen that hold anything, without their trailing blanks.
std::vector<std::string> text_lines(const std::string& screen) {
  std::vector<std::string> lines;
  std::istringstream in(screen);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos) lines.pop_back();
  return lines;
}

TEST(TwentyFourRows, TheNoticeFitsItsWidthInWholeWordsSaysHowToQuitAndThePanelComesBack) {
  struct Case {
    int cols, rows;
    std::vector<std::string> lines;
    int bar;  // the bar's screen row after a Down typed while the notice stood
  };
  const Case cases[] = {
      {60, 20, {"ZOK-Printer needs a window of at least 80x24: please make it", "larger. Ctrl-C quits."}, 11},
      {20, 10, {"ZOK-Printer needs a", "window of at least", "80x24: please make", "it larger. Ctrl-C", "quits."}, 12},
      {79, 24, {"ZOK-Printer needs a window of at least 80x24: please make it larger. Ctrl-C", "quits."}, 14},
      {80, 23, {"ZOK-Printer needs a window of at least 80x24: please make it larger. Ctrl-C", "quits."}, 15},
  };
  TmuxSession s({}, 80, 24, start_command);
  ASSERT_TRUE(s.wait_until([&] { return s.screen() == main_screen_view; })) << s.screen();
  for (const Case& c : cases) {
    s.resize(c.cols, c.rows);
    EXPECT_TRUE(s.wait_until([&] { return text_lines(s.screen()) == c.lines; })) << c.cols << "x" << c.rows << ":\n"
                                                                                 << s.screen();
    EXPECT_FALSE(s.cursor_visible());
    // Keys wait while the notice stands, and count once the panel is back.
    s.keys("Down");
    s.resize(80, 24);
    EXPECT_TRUE(s.wait_until([&] { return bar_row(s, 1) == c.bar; })) << c.cols << "x" << c.rows << ": " << s.screen();
  }
  // Ctrl-C ends the program from the notice, with the terminal given back.
  s.resize(20, 10);
  ASSERT_TRUE(s.wait_for("Ctrl-C")) << s.screen();
  s.keys("C-c");
  EXPECT_EQ(s.wait_exit(), 130);
  EXPECT_EQ(text_lines(s.screen()), std::vector<std::string>{"before the panel"});
  EXPECT_TRUE(s.cursor_visible());
}

}  // namespace
}  // namespace zok::test
