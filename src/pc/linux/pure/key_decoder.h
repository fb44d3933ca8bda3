#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zok {

// Turns the bytes a terminal sends for key presses into PC key codes (scan code high,
// character low), as the BIOS keyboard service would deliver them. It does no I/O: the
// terminal feeds it what it reads and tells it when the escape delay has passed.
//
// Cursor, editing and function keys come in their VT100, xterm, rxvt and Linux console
// forms. With Shift, the cursor and editing keys give their plain codes (as the grey keys
// do on a PC); any other modifier, and any sequence not understood, drops the key whole.
class KeyDecoder {
 public:
  // Decodes `bytes` after what is held from before; every complete key goes to `keys`.
  void feed(std::string_view bytes, std::vector<std::uint16_t>& keys);
  // Whether bytes are held that may be the start of a longer sequence (a lone Esc, say):
  // the caller waits the escape delay for more, then calls expire().
  bool pending() const { return !held_.empty(); }
  // No more bytes came: what is held stands as it is (a lone ESC is the Esc key).
  void expire(std::vector<std::uint16_t>& keys);
  void clear() {
    held_.clear();
    skipping_ = false;
  }

 private:
  void decode(bool complete, std::vector<std::uint16_t>& keys);
  std::string held_;
  bool skipping_ = false;
};

}  // namespace zok
