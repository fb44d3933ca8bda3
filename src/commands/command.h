#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>

#include "screen/panel.h"

namespace zok {

// A printer command's bytes: a short fixed sequence, six bytes at most.
class Bytes {
 public:
  constexpr Bytes() = default;
  constexpr Bytes(std::initializer_list<std::uint8_t> bytes) : size_(bytes.size()) {
    std::copy(bytes.begin(), bytes.end(), data_.begin());
  }
  constexpr const std::uint8_t* begin() const { return data_.data(); }
  constexpr const std::uint8_t* end() const { return data_.data() + size_; }

 private:
  std::array<std::uint8_t, 6> data_{};
  std::size_t size_ = 0;
};

// A command item's action: waits until the printer is ready, sends the bytes in order, and
// confirms with the chirp unless told not to.
void send_command(Panel& p, const Bytes& bytes, bool chirp);

}  // namespace zok
