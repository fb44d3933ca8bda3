#include "command_sequences.h"

#include <algorithm>
#include <array>
#include <vector>

namespace zok::test {

namespace {
// A prompt's value byte.
constexpr int n = -1;
constexpr int esc = 27;

struct Sequence {
  std::size_t length;
  std::array<int, 5> bytes;
};

// Every sequence that a menu item or a prompt sends, re-Initialize first; the two
// six-byte printing styles follow apart.
constexpr Sequence sequences[] = {
    {2, {esc, '@'}},
    // Line Spacing
    {2, {esc, '0'}},
    {2, {esc, '1'}},
    {2, {esc, '2'}},
    {3, {esc, '3', n}},
    {3, {esc, 'A', n}},
    // Printing Style
    {3, {esc, 'x', 1}},
    {3, {esc, 'x', 0}},
    {2, {esc, 'P'}},
    {2, {esc, 'M'}},
    {2, {esc, '4'}},
    {2, {esc, '5'}},
    {3, {esc, 'p', 1}},
    {3, {esc, 'p', 0}},
    {1, {15}},
    {1, {18}},
    {3, {esc, 'W', 1}},
    {3, {esc, 'W', 0}},
    {3, {esc, 'w', 1}},
    {3, {esc, 'w', 0}},
    // Printer Enhancement
    {3, {esc, 'x', 2}},
    {2, {esc, 'E'}},
    {2, {esc, 'F'}},
    {2, {esc, 'G'}},
    {2, {esc, 'H'}},
    {3, {esc, 'S', 0}},
    {3, {esc, 'S', 1}},
    {2, {esc, 'T'}},
    {3, {esc, '-', 1}},
    {3, {esc, '-', 0}},
    // Odds & Ends
    {3, {esc, 's', 1}},
    {3, {esc, 's', 0}},
    {3, {esc, 'i', 1}},
    {3, {esc, 'i', 0}},
    {3, {esc, 'U', 1}},
    {3, {esc, 'U', 0}},
    {2, {esc, '9'}},
    {2, {esc, '8'}},
    {1, {7}},
    {1, {12}},
    {1, {10}},
    {3, {esc, 'C', n}},
    {4, {esc, 'C', 0, n}},
    {3, {esc, 'N', n}},
    {2, {esc, 'O'}},
    // Special IBM Codes
    {3, {esc, 'I', 0}},
    {2, {esc, ':'}},
    {3, {esc, 'I', 2}},
    {3, {esc, 'J', n}},
    {5, {esc, 'A', n, esc, '2'}},
    {3, {esc, '5', 1}},
    {3, {esc, '5', 0}},
    {3, {esc, '_', 1}},
    {3, {esc, '_', 0}},
};
constexpr std::array<std::uint8_t, 6> roman = {esc, 'x', 1, esc, 'k', 0};
constexpr std::array<std::uint8_t, 6> sans_serif = {esc, 'x', 1, esc, 'k', 1};

bool matches(const Sequence& s, std::span<const std::uint8_t> bytes) {
  if (bytes.size() != s.length) return false;
  for (std::size_t i = 0; i < s.length; ++i) {
    if (s.bytes[i] != n && s.bytes[i] != bytes[i]) return false;
  }
  return true;
}
}  // namespace

bool is_command(std::span<const std::uint8_t> bytes) {
  if (std::ranges::equal(bytes, roman) || std::ranges::equal(bytes, sans_serif)) return true;
  for (const Sequence& s : sequences) {
    if (matches(s, bytes)) return true;
  }
  return false;
}

std::size_t whole_commands_prefix(std::span<const std::uint8_t> bytes) {
  // ends[i]: the first i bytes are whole commands. Commands are at most six bytes long, and
  // one may be the start of another (ESC C 0 is the lines form, ESC C 0 n the inches form),
  // so every split is tried.
  std::vector<bool> ends(bytes.size() + 1, false);
  ends[0] = true;
  std::size_t longest = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (!ends[i]) continue;
    for (std::size_t length = 1; length <= 6 && i + length <= bytes.size(); ++length) {
      if (is_command(bytes.subspan(i, length))) {
        ends[i + length] = true;
        longest = std::max(longest, i + length);
      }
    }
  }
  return longest;
}

}  // namespace zok::test
