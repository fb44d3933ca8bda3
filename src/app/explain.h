#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "app/command_line.h"

namespace zok {

// Names the commands of the five menus in a byte stream as it comes, one line for each
// command, each run of other bytes and each escape sequence that is none of them:
//
//   0: ESC 3 24: spacing-n/216=24, n/216 inch spacing
//   3: 12 bytes of text: Invoice 42\x0d
//   15: ESC x 5: not a command of the panel
//   18: ESC 4: italics-on, Italics        On; or ibm-top-of-form, set Top of form
//   20: ESC 3: cut off at the end
//
// Each line starts with the offset of its first byte. A command is given by its name and
// label as --list has them, with its number as --send takes it; where the IBM codes read the
// same bytes otherwise, both readings are named, the Epson one first, each with what its codes
// make of the rest of the bytes ("then ..."). A run of text shows its first 40 bytes as `shown`
// makes them harmless, ".." after them when there are more. The memory it holds does not grow
// with the stream.
class Explainer {
 public:
  using Tell = std::function<void(std::string_view line)>;  // a line, without its line end
  Explainer(ShownArgument shown, Tell tell);

  void feed(std::span<const std::uint8_t> bytes);
  // The stream has ended: what is held is told, a command that was not complete as cut off.
  void finish();

 private:
  void settle(bool at_end);
  void take_text(std::span<const std::uint8_t> bytes);
  void tell_text();
  void tell(std::size_t size, const std::string& what);

  ShownArgument shown_;
  Tell tell_;
  std::uint64_t offset_ = 0;  // of the first byte held
  // The start of a command, held until the bytes after it tell which it is (6 bytes at most).
  std::basic_string<std::uint8_t> held_;
  std::uint64_t text_size_ = 0;
  std::string text_head_;
};

// --explain: each file in turn (standard input for none or "-"), its lines on `out`, each
// file's after a line with its name when there are several. A file that cannot be read is
// told on `err` and the rest still explained. 0 when every file was read to its end; 2 when
// one could not be; 1 when `out` could not be written (then nothing more is read).
int explain_files(std::span<const std::string> files, ShownArgument shown, std::FILE* out, std::FILE* err);

}  // namespace zok
