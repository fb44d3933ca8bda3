#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "pc/video.h"

namespace zok {

// The user's terminal standing in for the PC's display and keyboard: video memory shown
// through ncursesw on the alternate screen of /dev/tty, and the terminal's input decoded
// into PC key codes.
class Terminal {
 public:
  // Opens the controlling terminal; null with the reason when there is none.
  static std::unique_ptr<Terminal> open(std::string& error);
  virtual ~Terminal() = default;

  virtual Video& video() = 0;
  // Writes what changed in video memory (and the cursor) to the terminal.
  virtual void present() = 0;
  // Presents, and leaves the terminal in the colours under the cursor for text that is
  // written to it from outside the screen (standard output on the terminal).
  virtual void lend() = 0;
  // Presents, then waits for the next key; none when the terminal has gone (hung up).
  virtual std::optional<std::uint16_t> key_wait() = 0;
  // Reads and drops every key already typed.
  virtual void key_discard() = 0;
  // Hands the terminal to another program in its normal mode, in the colours under the
  // cursor, and takes it back (repainting).
  virtual void shell_mode() = 0;
  virtual void program_mode() = 0;
};

}  // namespace zok
