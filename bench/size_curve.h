#pragma once

#include <string>
#include <vector>

namespace zok::bench {

// A program measured on windows of several sizes and terminals of several colour depths: how
// it is started, and text that its complete first frame shows.
struct Sized {
  std::string name;
  std::vector<std::string> argv;
  std::vector<std::string> env;
  std::string drawn;
};

// The size curve, each program in turn on TERM=xterm-16color (whiptail's colours, so that the
// bytes compare) at 80x25, 81x25, 132x43, 200x60 and 1000x300: the first frame's bytes (a
// title is no part of it) against about the fewest that draw that screen (first_frame_floor),
// and the time from the fork to its last byte, medians of 7 starts; the CPU time of a Down key
// (the scheduler's accounting, median of 31 keys, each left to be drawn); and the peak
// resident memory of that session. The goals: up to 200x60 a first frame no larger than whiptail's and
// within 1.1 x its floor; at 1000x300 a Down, a start and a peak within 1.2 x 80x25's.
// Then zokprint alone at 80x25 in each colour depth (16, 256, by value through COLORTERM or a
// direct-colour entry): the first frame and a Down key's bytes (median of 31) against their
// floors, which know each depth's SGR forms. `peers` are measured beside, whiptail among them.
void print_size_curve(const Sized& zokprint, const std::vector<Sized>& peers);

}  // namespace zok::bench
