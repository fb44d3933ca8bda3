#pragma once

#include <string_view>

namespace zok {

// Writes every byte, again after a signal; false when the descriptor takes no more (closed,
// an error), the rest then unwritten.
bool write_all(int fd, std::string_view bytes);

}  // namespace zok
