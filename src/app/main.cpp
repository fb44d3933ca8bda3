// zokprint: the printer control panel on a Linux terminal.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/program.h"
#include "pc/linux/linux_pc.h"

int main() {
  // A printer pipe or socket whose reader goes away is a failed send, not the end of the panel.
  std::signal(SIGPIPE, SIG_IGN);
  std::string error;
  auto printer = zok::open_printer(std::getenv("ZOKPRINT_PRINTER"), zok::Timing{}, error);
  if (!printer) {
    std::fprintf(stderr, "zokprint: %s\n", error.c_str());
    return 2;
  }
  auto terminal = zok::Terminal::open(error);
  if (!terminal) {
    std::fprintf(stderr, "zokprint: %s\n", error.c_str());
    return 2;
  }
  int status = 0;
  {
    zok::LinuxPc pc(std::move(terminal), std::move(printer), zok::Speaker::open());
    status = zok::run_program(pc);
  }
  return status;
}
