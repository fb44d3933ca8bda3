#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pc/linux/sys/waiter.h"
#include "pc/video.h"

namespace zok {

// The user's terminal standing in for the PC's display and keyboard: video memory shown
// through terminfo on the alternate screen of /dev/tty, and the terminal's input decoded
// into PC key codes. Like the PC's keyboard interrupt, it takes each key when it is typed,
// whatever the program waits for: its waits (wait, key_wait) read the terminal as bytes come
// and decode them with the moment they came, and the keys wait in the keyboard buffer, in
// the order typed, until one is asked for.
class Terminal : public Waiter {
 public:
  // Opens the controlling terminal, with `title` as its title while the program holds it;
  // null with the reason when there is none.
  static std::unique_ptr<Terminal> open(std::string_view title, std::string& error);
  virtual ~Terminal() = default;

  virtual Video& video() = 0;
  // Writes what changed in video memory (and the cursor) to the terminal.
  virtual void present() = 0;
  // Presents, and leaves the terminal in the colours under the cursor for text that is
  // written to it from outside the screen (standard output on the terminal). Such `text`
  // (more than a bell) runs from the terminal's left column: the screen then stands in the
  // terminal's top-left corner until program_mode.
  virtual void lend(bool text) = 0;
  // Presents, then waits for the next key; none when the terminal has gone (hung up). While
  // the terminal is too small for the screen, keys wait.
  virtual std::optional<std::uint16_t> key_wait() = 0;
  // Reads and drops every key typed before the screen showed what it shows: those typed
  // before the last lend (since the last key taken), else every key typed so far.
  virtual void key_discard() = 0;
  // Hands the terminal to another program in its normal mode, in the colours under the
  // cursor, and takes it back (repainting). The keys typed ahead go with it, the bytes as the
  // terminal sent them typed into the terminal, where the kernel lets a program do that;
  // elsewhere they are dropped. What the other program leaves unread is dropped when the
  // terminal is taken back.
  virtual void shell_mode() = 0;
  virtual void program_mode() = 0;
  // Shows `text` as the title from now on, in place of the one given at the start (which the
  // user's own still follows at the end), where the terminal shows that one.
  virtual void title(std::string_view text) = 0;
};

}  // namespace zok
