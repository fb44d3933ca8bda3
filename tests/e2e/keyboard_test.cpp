// The keyboard of the real program as a user types on it: keys at a typist's pace while
// commands run, chirp and wait for a slow printer; an arrow key whose bytes come apart; CR and
// LF; keys typed ahead of the shell. Every key is read when it is typed, whatever the program
// is doing, and acted on once, in order.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/pty_panel.h"
#include "support/loopback_listener.h"
#include "support/temp_dir.h"

namespace zok::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

constexpr milliseconds patience(20000);

// What the screen shows, for a failure message.
std::string shown(const PtyPanel& panel) {
  std::string out;
  for (int r = 0; r < panel.screen.rows(); ++r) out += panel.screen.text(r) + "\n";
  return out;
}

// Waits until the screen shows `text`, and `gone` (if given) no more.
::testing::AssertionResult wait_screen(PtyPanel& panel, const std::string& text, const std::string& gone = "") {
  const bool ok = panel.program.read_until(
      [&] { return panel.screen.contains(text) && (gone.empty() || !panel.screen.contains(gone)); }, patience);
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the screen never showed \"" << text << "\" without \"" << gone << "\":\n"
                                       << shown(panel);
}

// Each key's bytes written at once, `pace` after the one before; with no pace, all of them in
// one write, as a paste or an ssh packet brings them. The longest pause there was between two
// writes.
milliseconds type_at_pace(PtyPanel& panel, const std::vector<std::string>& keys, milliseconds pace) {
  if (pace == milliseconds(0)) {
    std::string all;
    for (const std::string& key : keys) all += key;
    EXPECT_TRUE(panel.program.type(all));
    return pace;
  }
  auto moment = Clock::now();
  auto last = moment;
  milliseconds longest(0);
  for (const std::string& key : keys) {
    panel.program.read_until_moment(moment);
    const auto now = Clock::now();
    if (&key != &keys.front()) longest = std::max(longest, std::chrono::duration_cast<milliseconds>(now - last));
    last = now;
    EXPECT_TRUE(panel.program.type(key));
    moment += pace;
  }
  return longest;
}

// Whether the menu's bar (white on red) stands on the label.
bool bar_on(const PtyPanel& panel, const std::string& label) {
  for (int r = 0; r < panel.screen.rows(); ++r) {
    const auto col = panel.screen.text(r).find(label);
    if (col == std::string::npos) continue;
    const TerminalScreen::Cell cell = panel.screen.at(r, static_cast<int>(col));
    return cell.fg == 15 && cell.bg == 1;
  }
  return false;
}

struct Typing {
  const char* name;
  std::vector<std::string> keys;
  Bytes printed;
  const char* shown;  // the menu open at the end
  const char* gone;   // and the one that was left
  friend void PrintTo(const Typing& t, std::ostream* os) { *os << t.name; }
};
const Typing typings[] = {
    // Double Strike On, Esc out of the Enhancement Menu, Half speed On in the Odds & Ends Menu.
    {"HalfSpeedAfterDoubleStrike",
     {"e", "d", "\x1b", "o", "h"},
     {27, 'G', 27, 's', 1},
     "Odds & Ends Menu",
     "Printer Enhancement Menu"},
    // 1/8 inch spacing, then Esc leaves the Line Spacing Menu and E opens the Enhancement Menu.
    {"EnhancementAfterLineSpacing",
     {"l", "1", "\x1b", "e"},
     {27, '0'},
     "Printer Enhancement Menu",
     "Line Spacing Menu"},
    // Esc out of the Enhancement Menu, then O and H as above: ESC O begins no key here.
    {"EscThenCapitalO", {"e", "\x1b", "O", "h"}, {27, 's', 1}, "Odds & Ends Menu", "Printer Enhancement Menu"},
};
constexpr int paces_ms[] = {0, 20, 100, 300};

class TypedAtAPace : public ::testing::TestWithParam<std::tuple<Typing, int>> {};

TEST_P(TypedAtAPace, SendsWhatTheUserMeantAndEndsInTheMenuMeant) {
  const auto& [typing, pace] = GetParam();
  PtyPanel panel;
  ASSERT_TRUE(panel.wait_for("Master Control Center"));
  type_at_pace(panel, typing.keys, milliseconds(pace));
  EXPECT_TRUE(wait_screen(panel, typing.shown, typing.gone));
  EXPECT_TRUE(panel.wait_printed(typing.printed));
  panel.program.read_until_quiet(milliseconds(500), patience);
  EXPECT_EQ(panel.printed(), typing.printed);
}

INSTANTIATE_TEST_SUITE_P(Keyboard, TypedAtAPace,
                         ::testing::Combine(::testing::ValuesIn(typings), ::testing::ValuesIn(paces_ms)),
                         [](const auto& p) {
                           const int pace = std::get<1>(p.param);
                           return std::string(std::get<0>(p.param).name) +
                                  (pace == 0 ? "AllAtOnce" : "Every" + std::to_string(pace) + "ms");
                         });

// An Up key whose bytes come apart (after ESC [, or after its ESC), as over a slow link, in
// the Printing Style Menu, where A is the hot key of "itAlics Off" and O of "Outline On".
// After a second, ESC [ is dropped and A is A; well after the escape delay, a lone ESC is Esc
// (it leaves the menu) and what follows is typed in the main menu.
struct SplitArrow {
  const char* name;
  std::vector<std::string> parts;
  int pause_ms;
  const char* bar;  // the label the bar stands on afterwards
  Bytes printed;
  friend void PrintTo(const SplitArrow& s, std::ostream* os) { *os << s.name; }
};
const SplitArrow split_arrows[] = {
    {"Apart30ms", {"\x1b[", "A"}, 30, "Sans serif", {}},
    {"Apart100ms", {"\x1b[", "A"}, 100, "Sans serif", {}},
    {"Apart400ms", {"\x1b[", "A"}, 400, "Sans serif", {}},
    {"NothingForASecondThenA", {"\x1b[", "A"}, 1000, "itAlics", {27, '5'}},
    {"EscApart15ms", {"\x1b", "[A"}, 15, "Sans serif", {}},
    {"EscApart25ms", {"\x1b", "[A"}, 25, "Sans serif", {}},
    {"Ss3EscApart25ms", {"\x1b", "OA"}, 25, "Sans serif", {}},
};

class SplitArrowKey : public ::testing::TestWithParam<SplitArrow> {};

TEST_P(SplitArrowKey, IsTheArrowOrDroppedWholeNeverAnItemsHotKey) {
  const SplitArrow& split = GetParam();
  PtyPanel panel;
  ASSERT_TRUE(panel.wait_for("Master Control Center"));
  panel.program.type("y");
  ASSERT_TRUE(panel.wait_for("Printing Style Menu"));
  ASSERT_TRUE(panel.program.read_until([&] { return bar_on(panel, "Draft"); }, patience)) << shown(panel);
  const milliseconds pause = type_at_pace(panel, split.parts, milliseconds(split.pause_ms));
  // A loaded machine may have paused the typist past the escape delay, which splits any key.
  if (split.parts[0] == "\x1b" && pause >= milliseconds(45))
    GTEST_SKIP() << "the typist paused " << pause.count() << " ms";
  EXPECT_TRUE(panel.program.read_until([&] { return bar_on(panel, split.bar); }, patience)) << shown(panel);
  EXPECT_TRUE(panel.wait_printed(split.printed));
  panel.program.read_until_quiet(milliseconds(500), patience);
  EXPECT_EQ(panel.printed(), split.printed);
}

INSTANTIATE_TEST_SUITE_P(Keyboard, SplitArrowKey, ::testing::ValuesIn(split_arrows),
                         [](const auto& p) { return std::string(p.param.name); });

// ESCDELAY, as curses programs read it, sets how long a lone ESC waits for the rest of a key:
// with 400 ms, an Up whose ESC came 150 ms ahead is Up in the Printing Style Menu; with 0, a
// lone ESC is Esc at once, and the rest is typed in the main menu ([ and A, no
// item: the menu stays). A value that is no number is told, and the usual delay stands.
TEST(Keyboard, EscDelaySetsHowLongALoneEscWaits) {
  struct Delay {
    const char* setting;
    const char* bar;   // where the bar stands afterwards, in the menu still open
    const char* menu;  // the menu open afterwards
    const char* told;  // on the terminal before the screen
  };
  const Delay delays[] = {
      {"ESCDELAY=400", "Sans serif", "Printing Style Menu", nullptr},
      {"ESCDELAY=0", "printing stYle", "Master Control Center", nullptr},
      {"ESCDELAY=soon", "printing stYle", "Master Control Center",
       "zokprint: ESCDELAY=soon is not a number of milliseconds from 0 to 10000: Esc waits 50 ms"},
  };
  for (const Delay& d : delays) {
    SCOPED_TRACE(d.setting);
    PtyPanel panel("", {}, {d.setting});
    ASSERT_TRUE(panel.wait_for("Master Control Center"));
    if (d.told) {
      EXPECT_NE(panel.program.output().find(d.told), std::string::npos) << output_tail(panel.program.output());
    }
    panel.program.type("y");
    ASSERT_TRUE(panel.wait_for("Printing Style Menu"));
    ASSERT_TRUE(panel.program.read_until([&] { return bar_on(panel, "Draft"); }, patience)) << shown(panel);
    type_at_pace(panel, {"\x1b", "[A"}, milliseconds(150));
    EXPECT_TRUE(wait_screen(panel, d.menu));
    EXPECT_TRUE(panel.program.read_until([&] { return bar_on(panel, d.bar); }, patience)) << shown(panel);
    panel.program.read_until_quiet(milliseconds(300), patience);
    EXPECT_EQ(panel.printed(), Bytes{});
  }
}

// The answer to the panel's question about the cursor, its ESC apart from the rest as over a
// slow link: no key, so the main menu stays (an Esc would end the program) and takes L.
TEST(Keyboard, ACursorReportSplitAfterItsEscIsNoKey) {
  PtyPanel panel;
  std::string owed;
  panel.on_answer = [&](std::string_view answer) { owed += answer; };
  ASSERT_TRUE(panel.program.read_until([&] { return !owed.empty(); }, patience)) << shown(panel);
  ASSERT_EQ(owed[0], '\x1b');
  const milliseconds pause = type_at_pace(panel, {owed.substr(0, 1), owed.substr(1)}, milliseconds(25));
  if (pause >= milliseconds(45)) GTEST_SKIP() << "the typist paused " << pause.count() << " ms";
  ASSERT_TRUE(panel.wait_for("Master Control Center"));
  panel.program.type("l");
  EXPECT_TRUE(wait_screen(panel, "Line Spacing Menu"));
}

// Enter is CR, or a lone LF (the keypad's Enter in some terminals); CR LF, as a paste brings a
// line's end, is one Enter. In the main menu Enter runs Initialize (ESC @); 1 in the Line
// Spacing Menu (1/8 inch, ESC 0) comes after each to show that nothing else ran before it.
struct Typed {
  const char* name;
  const char* keys;  // typed at once, as a paste
  Bytes printed;
  friend void PrintTo(const Typed& t, std::ostream* os) { *os << t.name; }
};
const Typed line_ends[] = {
    {"CrLfAtTheMainMenuRunsTheItemOnce", "\r\nl1", {27, '@', 27, '0'}},
    {"LfAtTheMainMenuRunsTheItem", "\nl1", {27, '@', 27, '0'}},
    // n/72 inch spacing: ESC A and the number.
    {"LfEndsAPrompt", "ln12\nl1", {27, 'A', 12, 27, '0'}},
    {"CrLfEndsAPromptOnce", "ln12\r\n\x1bl1", {27, 'A', 12, 27, '0'}},
};

class LineEnds : public ::testing::TestWithParam<Typed> {};

TEST_P(LineEnds, CrLfAndALoneLfAreOneEnterEach) {
  PtyPanel panel;
  ASSERT_TRUE(panel.wait_for("Master Control Center"));
  panel.program.type(GetParam().keys);
  EXPECT_TRUE(panel.wait_printed(GetParam().printed));
  panel.program.read_until_quiet(milliseconds(500), patience);
  EXPECT_EQ(panel.printed(), GetParam().printed);
}

INSTANTIATE_TEST_SUITE_P(Keyboard, LineEnds, ::testing::ValuesIn(line_ends),
                         [](const auto& p) { return std::string(p.param.name); });

// A socket printer that takes two seconds to take each command's bytes. The keys typed
// meanwhile, and during the chirps after, are all acted on afterwards, once each and in order:
// Esc leaves the Enhancement Menu, O opens the Odds & Ends Menu, H is Half speed On, Esc
// leaves, L opens the Line Spacing Menu, 1 is 1/8 inch spacing.
TEST(Keyboard, KeysTypedWhileASlowPrinterTakesItsBytesAreActedOnAfterwardsInOrder) {
  LoopbackListener printer;
  printer.set_mode(LoopbackListener::Mode::slow);
  PtyPanel panel("tcp:127.0.0.1:" + std::to_string(printer.port()));
  ASSERT_TRUE(panel.wait_for("Master Control Center"));
  panel.program.type("e");
  ASSERT_TRUE(panel.wait_for("Printer Enhancement Menu"));
  const auto sent = Clock::now();
  panel.program.type("d");  // Double Strike On
  panel.program.read_until_moment(sent + milliseconds(300));
  type_at_pace(panel, {"\x1b", "o", "h"}, milliseconds(100));
  // The first command's chirp comes after its two seconds.
  panel.program.read_until_moment(sent + milliseconds(2050));
  type_at_pace(panel, {"\x1b", "l", "1"}, milliseconds(100));

  const std::vector<Bytes> jobs = {{}, {27, 'G'}, {}, {27, 's', 1}, {}, {27, '0'}};  // each after a status check
  EXPECT_EQ(printer.jobs(jobs.size()), jobs);
  EXPECT_TRUE(wait_screen(panel, "Line Spacing Menu", "Odds & Ends Menu"));
  panel.program.read_until_quiet(milliseconds(500), patience);
  EXPECT_EQ(printer.jobs(jobs.size(), 0), jobs);
}

// Whether the kernel lets the panel type into its own terminal (TIOCSTI): Linux 6.2 and later
// allow it only with dev.tty.legacy_tiocsti set, or to a process with CAP_SYS_ADMIN.
bool typing_into_the_terminal_allowed() {
  std::ifstream legacy("/proc/sys/dev/tty/legacy_tiocsti");
  int allowed = 1;
  if (legacy >> allowed && allowed == 1) return true;
  if (!legacy.is_open()) return true;
  std::ifstream status("/proc/self/status");
  constexpr unsigned long long cap_sys_admin = 1ULL << 21;
  for (std::string line; std::getline(status, line);)
    if (line.rfind("CapEff:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) & cap_sys_admin) != 0;
  return false;
}

// The menus a key typed at the main menu may have opened.
bool no_submenu(const PtyPanel& panel) {
  for (const char* menu : {"Line Spacing Menu", "Printing Style Menu", "Printer Enhancement Menu", "Odds & Ends Menu",
                           "Special IBM Codes Menu"})
    if (panel.screen.contains(menu)) return false;
  return true;
}

// S runs the shell; a line and Enter were typed with it, in one paste. The shell is a script
// that writes down every line it reads until EXIT. The line reaches it as the terminal sent
// it, characters that code page 437 has no form for too; the terminal edits it as it edits
// keys typed then.
struct AheadOfTheShell {
  const char* name;
  const char* typed;  // after S
  const char* line;   // as the shell reads it
  friend void PrintTo(const AheadOfTheShell& a, std::ostream* os) { *os << a.name; }
};
const AheadOfTheShell ahead_of_the_shell[] = {
    {"Ascii", "done\r", "done"},
    {"BeyondCodePage437",
     "echo [a\u20ac"
     "b\u5b57"
     "c\U0001F600"
     "d\u2019"
     "e]\r",
     "echo [a\u20ac"
     "b\u5b57"
     "c\U0001F600"
     "d\u2019"
     "e]"},
    {"WithABackspace",
     "donx\x7f"
     "e\r",
     "done"},
};

class TypedAheadOfTheShell : public ::testing::TestWithParam<AheadOfTheShell> {};

TEST_P(TypedAheadOfTheShell, GoesToTheShellAsTypedAndNeverToThePanel) {
  TempDir bin;
  const std::string shell = bin / "recording-shell";
  std::ofstream(shell) << "#!/bin/sh\n"
                          "while IFS= read -r line; do\n"
                          "  printf '%s\\n' \"$line\" >> \"$HOME/lines\"\n"
                          "  [ \"$line\" = EXIT ] && exit 0\n"
                          "done\n";
  std::filesystem::permissions(shell, std::filesystem::perms::owner_all);
  PtyPanel panel("", {}, {"SHELL=" + shell});
  ASSERT_TRUE(panel.wait_for("Master Control Center"));
  panel.program.type(std::string("s") + GetParam().typed);
  ASSERT_TRUE(panel.wait_for("Type EXIT to return"));
  const std::string lines = panel.dir / "lines";
  auto read_lines = [&] {
    std::ifstream in(lines);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const bool given = typing_into_the_terminal_allowed();
  const std::string line = std::string(GetParam().line) + "\n";
  if (given) {
    EXPECT_TRUE(panel.program.read_until([&] { return read_lines() == line; }, patience)) << read_lines();
    // The terminal echoes the line as it is handed on: under the banner, from column 0.
    const std::string start = std::string(GetParam().line).substr(0, 4);
    EXPECT_TRUE(panel.wait_for(start));
    EXPECT_TRUE(panel.screen.text(1).starts_with(start)) << shown(panel);
  }
  panel.program.type("EXIT\r");
  ASSERT_TRUE(panel.program.read_until([&] { return read_lines().ends_with("EXIT\n"); }, patience)) << read_lines();
  EXPECT_EQ(read_lines(), given ? line + "EXIT\n" : "EXIT\n");
  EXPECT_TRUE(panel.wait_for("Master Control Center"));
  panel.program.read_until_quiet(milliseconds(1000), patience);
  EXPECT_EQ(panel.printed(), Bytes{});
  EXPECT_TRUE(no_submenu(panel)) << shown(panel);
}

INSTANTIATE_TEST_SUITE_P(Keyboard, TypedAheadOfTheShell, ::testing::ValuesIn(ahead_of_the_shell),
                         [](const auto& p) { return std::string(p.param.name); });

// A shell that ends without reading what was typed for it (a nologin-like account, a shell
// that sleeps and leaves): those keys are thrown away with it, and the panel acts only on
// keys typed once it is back. Here 1 would send ESC 0 in the Line Spacing Menu that L opens.
struct UnreadByTheShell {
  const char* name;
  const char* shell;      // the script
  const char* with;       // typed with the S
  const char* meanwhile;  // typed once the shell runs
  friend void PrintTo(const UnreadByTheShell& u, std::ostream* os) { *os << u.name; }
};
const UnreadByTheShell unread_by_the_shell[] = {
    {"TypedAheadOfAShellThatEndsAtOnce", "#!/bin/sh\nexit 0\n", "l1", ""},
    {"TypedWhileAShellSleeps", "#!/bin/sh\nsleep 1\n", "", "l1"},
};

class UnreadByTheShellKeys : public ::testing::TestWithParam<UnreadByTheShell> {};

TEST_P(UnreadByTheShellKeys, AreThrownAwayWithIt) {
  TempDir bin;
  const std::string shell = bin / "unreading-shell";
  std::ofstream(shell) << GetParam().shell;
  std::filesystem::permissions(shell, std::filesystem::perms::owner_all);
  PtyPanel panel("", {}, {"SHELL=" + shell});
  ASSERT_TRUE(panel.wait_for("Master Control Center"));
  panel.program.type(std::string("s") + GetParam().with);
  ASSERT_TRUE(panel.wait_for("Type EXIT to return"));
  if (*GetParam().meanwhile != '\0') panel.program.type(GetParam().meanwhile);
  ASSERT_TRUE(wait_screen(panel, "Master Control Center", "Type EXIT to return"));
  panel.program.read_until_quiet(milliseconds(500), patience);
  EXPECT_EQ(panel.printed(), Bytes{});
  EXPECT_TRUE(no_submenu(panel)) << shown(panel);
  panel.program.type("l");
  EXPECT_TRUE(wait_screen(panel, "Line Spacing Menu"));
}

INSTANTIATE_TEST_SUITE_P(Keyboard, UnreadByTheShellKeys, ::testing::ValuesIn(unread_by_the_shell),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace zok::test
