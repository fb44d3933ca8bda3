// The real program on a pseudo-terminal of its own, fed random bytes for a while: broken and
// unknown escape sequences, invalid UTF-8, control characters, long pastes, lone Esc keys.
// Whenever it ends (an Esc in the main menu, or Esc and Enter at the end), it must have given
// the terminal back as it found it, and the printer must hold nothing but whole commands.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <chrono>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "command_sequences.h"
#include "e2e/pty_panel.h"

namespace zok::test {
namespace {

using std::chrono::milliseconds;
using test::Clock;
using test::PtyProgram;

// Bytes the terminal itself acts on, never the program: Ctrl-C, Ctrl-\ and Ctrl-Z are
// signals, Ctrl-S and Ctrl-Q stop and start its output.
bool terminal_byte(char c) { return c == 0x03 || c == 0x1C || c == 0x1A || c == 0x13 || c == 0x11; }

constexpr std::string_view keys[] = {
    "\x1b[A",  "\x1b[B",  "\x1b[C",  "\x1b[D",  "\x1bOA",    "\x1bOB",    "\x1b[H",    "\x1b[F",    "\x1b[1~",
    "\x1b[4~", "\x1b[5~", "\x1b[6~", "\x1b[2~", "\x1b[3~",   "\x1bOP",    "\x1b[15~",  "\x1b[24~",  "\x1b[[A",
    "\x1b[Z",  "\r",      "\x7f",    "\t",      "\x1b[1;5A", "\x1b[200~", "\x1b[201~", "\x1b[M !!", "\x1b\x1b[A"};
// Every menu's hot keys and what a prompt takes.
constexpr std::string_view typed = "ILYCEBOSlycebosMDPARTWUHGNFVK 0123456789+-";

std::string random_burst(std::mt19937_64& rng) {
  std::string b;
  auto any_byte = [&] {
    char c;
    do c = static_cast<char>(rng());
    while (terminal_byte(c));
    return c;
  };
  switch (rng() % 9) {
    case 0:  // raw bytes
      for (std::size_t n = 1 + rng() % 48; n > 0; --n) b += any_byte();
      break;
    case 1:  // a control sequence broken off, or with parameters nobody knows
      b = "\x1b[";
      for (std::size_t n = rng() % 12; n > 0; --n) b += "0123456789;:<=>?!\"#$ "[rng() % 21];
      if (rng() % 2) b += static_cast<char>(0x40 + rng() % 0x3F);
      break;
    case 2:  // invalid UTF-8 among valid characters
      for (std::string_view s : {"\xc3\x28", "\xe2\x82", "\xf0\x9f\x98", "\xed\xa0\x80", "\xc0\xaf", "\xff", "\xc3\xa9",
                                 "\xe2\x95\x94", "\xf0\x9f\x98\x80"})
        if (rng() % 3 == 0) b += s;
      break;
    case 3:  // a paste of numbers, longer than a prompt's line
      for (std::size_t n = 160 + rng() % 240; n > 0; --n) b += "0123456789 +-"[rng() % 13];
      break;
    case 4:  // an Esc key on its own: nothing follows within the escape delay
      b = "\x1b";
      break;
    case 5:
    case 6:
      for (std::size_t n = 1 + rng() % 6; n > 0; --n) b += keys[rng() % std::size(keys)];
      break;
    default:
      for (std::size_t n = 1 + rng() % 4; n > 0; --n) b += typed[rng() % typed.size()];
      break;
  }
  return b;
}

// One life of the program: random bursts until `bursts` are used up or it ends, then Esc and
// Enter until it ends.
void one_run(std::mt19937_64& rng, int& bursts) {
  PtyPanel panel;
  PtyProgram& p = panel.program;
  EXPECT_TRUE(panel.wait_for("Master Control Center"));

  bool ended = false;
  // Keys that run commands take a chirp's time each: the next burst waits until the program
  // has read the last one, which it must do within a few commands' time, or has ended (an Esc
  // in the main menu) with the rest unread.
  auto taken = [&] {
    return p.read_until([&] { return p.unread_input() == 0 || p.wait_exit(milliseconds(0)).has_value(); },
                        milliseconds(20000));
  };
  while (bursts > 0 && !ended) {
    ASSERT_TRUE(p.type(random_burst(rng)) && taken()) << "the program stopped taking keys";
    --bursts;
    // Sometimes long enough for the escape delay to pass.
    p.read_until_quiet(milliseconds(rng() % 40), milliseconds(200));
    ended = p.wait_exit(milliseconds(0)).has_value();
  }
  // Esc leaves every menu, Enter every prompt; two Esc in a row, so that Enter in the main
  // menu does not open the submenu just left. Each key alone, so that Esc is not taken for
  // the start of a sequence.
  for (int i = 0; !ended && i < 60; ++i) {
    p.type(i % 3 == 2 ? "\r" : "\x1b");
    ASSERT_TRUE(taken()) << "the program stopped taking keys";
    ended = p.wait_exit(milliseconds(100)).has_value();
  }
  const auto exit = p.wait_exit(milliseconds(5000));
  if (!exit) {
    ADD_FAILURE() << "the program does not end on Esc and Enter; its screen:\n"
                  << panel.screen.text(22) << "\n"
                  << panel.screen.text(23);
    return;
  }
  EXPECT_TRUE(WIFEXITED(exit->status) && WEXITSTATUS(exit->status) == 0) << test::describe_status(exit->status);
  EXPECT_TRUE(panel.given_back());
  const std::vector<std::uint8_t> bytes = panel.printed();
  const std::size_t whole = whole_commands_prefix(bytes);
  EXPECT_EQ(whole, bytes.size()) << "the printer got a broken command at byte " << whole;
}

// Each case types a fixed number of bursts drawn from a seed of its own: a failure names its
// seed, and running that case again types the same bytes on any machine. The cases run side by
// side.
constexpr int bursts_per_seed = 30;

class RandomInput : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(RandomInput, RandomBytesNeverBreakThePanelAndEscAndEnterEndItWithTheTerminalGivenBack) {
  const std::uint64_t seed = GetParam();
  SCOPED_TRACE(::testing::Message() << "seed " << seed << " (run this case again to replay it)");
  std::mt19937_64 rng(seed);
  // A random Esc in the main menu ends a life early; the next one starts afresh.
  for (int bursts = bursts_per_seed; bursts > 0 && !HasFailure();) one_run(rng, bursts);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomInput, ::testing::Range<std::uint64_t>(20240601, 20240609),
                         [](const auto& p) { return "Seed" + std::to_string(p.param); });

}  // namespace
}  // namespace zok::test
