// A program that holds the terminal as the panel does, shows "Ready", waits for a key and then
// dies the way its argument names: for the tests of what a crash leaves on the terminal.
#include <sys/mman.h>

#include <cfenv>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

#include "pc/linux/terminal/terminal.h"

namespace {

// Deeper than any stack; the frames cannot be folded into a loop.
int overflow(volatile char* previous, long depth) {
  volatile char frame[4096];
  frame[0] = *previous;
  if (depth == 0) return frame[0];
  return overflow(frame, depth - 1) + frame[1];
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  auto terminal = zok::Terminal::open("", error);
  if (!terminal) {
    std::fprintf(stderr, "crash_child: %s\n", error.c_str());
    return 2;
  }
  const std::string_view how = argc > 1 ? argv[1] : "";
  for (int col = 0; char c : std::string_view("Ready"))
    terminal->video().put(0, col++, {static_cast<std::uint8_t>(c), 0x07});
  terminal->key_wait();
  if (how == "exception") throw std::runtime_error("nobody catches this");
  // Faults the hardware raises without undefined behaviour, so that the sanitizers' build
  // crashes the same way: a write to a page that may not be written, a floating-point
  // division by zero with its trap on.
  if (how == "write") {
    void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page != MAP_FAILED) *static_cast<volatile char*>(page) = 1;
  }
  if (how == "divide") {
    ::feenableexcept(FE_DIVBYZERO);
    volatile double one = 1, zero = 0;
    return static_cast<int>(one / zero);
  }
  if (how == "overflow") {
    volatile char start = 0;
    return overflow(&start, 1L << 40);
  }
  return 0;
}
