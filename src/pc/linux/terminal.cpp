// Placeholder until the terminal lands.
#include "pc/linux/terminal.h"

namespace zok {
std::unique_ptr<Terminal> Terminal::open(std::string& error) {
  error = "the terminal is not built yet";
  return nullptr;
}
}  // namespace zok
