#include "app/explain.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <variant>
#include <vector>

#include "commands/byte_mnemonic.h"
#include "commands/command.h"
#include "commands/menus.h"
#include "commands/submenu.h"

namespace zok {

namespace {
constexpr std::size_t text_shown = 40;  // bytes of a run of text shown
constexpr int number = -1;              // where a command's number stands in its bytes

// A command's bytes as they come in a stream: a fixed sequence, or one with its number.
struct Pattern {
  const SubmenuItem* item;
  CodeSet codes;
  std::array<int, 16> bytes{};  // each a byte, or `number`
  std::size_t size = 0;
  // The bytes that cannot be the number: another command of the same codes has them in that
  // place after the same bytes (ESC C NUL is the start of the page length in inches, not zero
  // lines).
  std::array<bool, 256> taken{};
};

// The command or prompt's bytes, a prompt's number among them; nothing for an item that
// sends no bytes.
std::optional<Pattern> pattern_of(const SubmenuItem& item, CodeSet codes) {
  Pattern pattern{&item, codes};
  const auto append = [&](const Bytes& bytes) {
    for (std::uint8_t byte : bytes) pattern.bytes[pattern.size++] = byte;
  };
  if (const auto* command = std::get_if<Command>(&item.does)) {
    append(command->bytes);
  } else if (const auto* prompt = std::get_if<Prompt>(&item.does)) {
    append(prompt->before);
    pattern.bytes[pattern.size++] = number;
    append(prompt->after);
  } else {
    return std::nullopt;
  }
  return pattern;
}

// Marks the bytes that cannot be the pattern's number at `at`: those another pattern of the
// same codes has there, after the same bytes.
void mark_taken(Pattern& pattern, std::size_t at, const std::vector<Pattern>& all) {
  const auto start = static_cast<std::ptrdiff_t>(at);
  for (const Pattern& other : all) {
    if (other.codes != pattern.codes || other.size <= at || other.bytes[at] == number) continue;
    if (std::equal(pattern.bytes.begin(), pattern.bytes.begin() + start, other.bytes.begin()))
      pattern.taken[static_cast<std::uint8_t>(other.bytes[at])] = true;
  }
}

const std::vector<Pattern>& patterns() {
  static const std::vector<Pattern> all = [] {
    std::vector<Pattern> found;
    for (const PrinterMenu* menu : printer_menus()) {
      for (const SubmenuItem& item : menu->items) {
        if (std::optional<Pattern> pattern = pattern_of(item, menu->codes)) found.push_back(*pattern);
      }
    }
    for (Pattern& pattern : found) {
      for (std::size_t at = 0; at < pattern.size; ++at) {
        if (pattern.bytes[at] == number) mark_taken(pattern, at, found);
      }
    }
    return found;
  }();
  return all;
}

// The bytes a command can start with; any other byte is text.
const std::array<bool, 256>& command_starts() {
  static const std::array<bool, 256> starts = [] {
    std::array<bool, 256> table{};
    for (const Pattern& pattern : patterns()) table[static_cast<std::uint8_t>(pattern.bytes[0])] = true;
    return table;
  }();
  return starts;
}

// How many of the first bytes follow the pattern.
std::size_t matched(const Pattern& pattern, std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  for (; i < pattern.size && i < bytes.size(); ++i) {
    const bool fits = pattern.bytes[i] == number ? !pattern.taken[bytes[i]] : pattern.bytes[i] == bytes[i];
    if (!fits) break;
  }
  return i;
}

// The longest command of the codes that the bytes start with, or null.
const Pattern* longest_command(CodeSet codes, std::span<const std::uint8_t> bytes) {
  const Pattern* longest = nullptr;
  for (const Pattern& pattern : patterns()) {
    if (pattern.codes != codes || matched(pattern, bytes) != pattern.size) continue;
    if (longest == nullptr || pattern.size > longest->size) longest = &pattern;
  }
  return longest;
}

std::string trimmed(std::string_view label) {
  while (label.ends_with(' ')) label.remove_suffix(1);
  return std::string(label);
}

// "spacing-n/216=24, n/216 inch spacing": the command the bytes start with.
std::string named(const Pattern& pattern, std::span<const std::uint8_t> bytes) {
  std::string text(pattern.item->name);
  for (std::size_t i = 0; i < pattern.size; ++i) {
    if (pattern.bytes[i] == number) text += "=" + std::to_string(bytes[i]);
  }
  return text + ", " + trimmed(pattern.item->label);
}

// What the codes make of the bytes: their commands, one after another, and the bytes that
// start none.
std::string reading(CodeSet codes, std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size();) {
    if (!text.empty()) text += ", then ";
    if (const Pattern* command = longest_command(codes, bytes.subspan(i))) {
      text += named(*command, bytes.subspan(i));
      i += command->size;
    } else {
      text += byte_mnemonic(bytes[i++]);
    }
  }
  return text;
}

// "ESC 3 24": a command's number in decimal, its other bytes as mnemonics.
std::string shown_bytes(std::span<const std::uint8_t> bytes, const Pattern* pattern = nullptr) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += ' ';
    const bool is_number = pattern != nullptr && i < pattern->size && pattern->bytes[i] == number;
    text += is_number ? std::to_string(bytes[i]) : byte_mnemonic(bytes[i]);
  }
  return text;
}

// What the commands make of bytes held: whether a longer command may still follow, and how
// many of the bytes follow some command.
struct Prospect {
  bool open = false;
  std::size_t known = 0;
};

Prospect prospect_of(std::span<const std::uint8_t> bytes) {
  Prospect prospect;
  for (const Pattern& pattern : patterns()) {
    const std::size_t n = matched(pattern, bytes);
    prospect.known = std::max(prospect.known, n);
    prospect.open = prospect.open || (n == bytes.size() && n < pattern.size);
  }
  return prospect;
}

// What the first `size` bytes held are, in words.
struct Told {
  std::size_t size;
  std::string what;
};

// The longer of the commands the two codes find (Epson's when they are as long), with the
// reading of its bytes by each code that has one.
Told told_command(std::span<const std::uint8_t> bytes, const Pattern* epson, const Pattern* ibm) {
  const Pattern& longer = ibm == nullptr || (epson != nullptr && epson->size >= ibm->size) ? *epson : *ibm;
  const auto span = bytes.first(longer.size);
  std::string readings;
  if (epson != nullptr) readings = reading(CodeSet::epson, span);
  if (ibm != nullptr) readings += (readings.empty() ? "" : "; or ") + reading(CodeSet::ibm, span);
  return {longer.size, shown_bytes(span, &longer) + ": " + readings};
}

// Bytes that start a command, told: the longest command each of the codes finds, a sequence
// that is none, or the start of one cut off.
Told told_of(std::span<const std::uint8_t> bytes, const Prospect& prospect) {
  const Pattern* epson = longest_command(CodeSet::epson, bytes);
  const Pattern* ibm = longest_command(CodeSet::ibm, bytes);
  if (epson != nullptr || ibm != nullptr) return told_command(bytes, epson, ibm);
  if (prospect.open) return {bytes.size(), shown_bytes(bytes) + ": cut off at the end"};
  // The known start and the byte that follows none of the commands, unless that starts
  // a sequence of its own.
  const std::size_t size =
      prospect.known < bytes.size() && bytes[prospect.known] != 27 ? prospect.known + 1 : prospect.known;
  return {size, shown_bytes(bytes.first(size)) + ": not a command of the panel"};
}

// Tells on `err` why `name` could not be opened or read (errno).
void tell_failure(std::FILE* err, const std::string& name) {
  std::fprintf(err, "zokprint: %s: %s\n", name.c_str(), std::strerror(errno));
}

// Feeds what `fd` holds to the explainer, until its end or until `out` takes no more; false
// when it could not be read (errno).
bool feed_file(int fd, Explainer& explainer, std::vector<std::uint8_t>& buffer, std::FILE* out) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    explainer.feed(std::span(buffer.data(), static_cast<std::size_t>(n)));
    if (std::ferror(out)) return true;
  }
}
}  // namespace

Explainer::Explainer(ShownArgument shown, Tell tell) : shown_(shown), tell_(std::move(tell)) {}

void Explainer::feed(std::span<const std::uint8_t> bytes) {
  const std::array<bool, 256>& starts = command_starts();
  for (std::size_t i = 0; i < bytes.size();) {
    if (held_.empty()) {
      const std::size_t text = i;
      while (i < bytes.size() && !starts[bytes[i]]) ++i;
      take_text(bytes.subspan(text, i - text));
      if (i == bytes.size()) break;
    }
    held_ += bytes[i++];
    settle(false);
  }
}

void Explainer::finish() {
  settle(true);
  tell_text();
}

void Explainer::take_text(std::span<const std::uint8_t> bytes) {
  const std::size_t shown = std::min(bytes.size(), text_shown - text_head_.size());
  text_head_.append(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(shown));
  text_size_ += bytes.size();
}

void Explainer::tell_text() {
  if (text_size_ == 0) return;
  const std::uint64_t size = text_size_;
  const std::string head = shown_(text_head_) + (size > text_head_.size() ? ".." : "");
  text_size_ = 0;
  text_head_.clear();
  tell_(std::to_string(offset_) + ": " + std::to_string(size) + (size == 1 ? " byte" : " bytes") + " of text: " + head);
  offset_ += size;
}

void Explainer::tell(std::size_t size, const std::string& what) {
  tell_(std::to_string(offset_) + ": " + what);
  offset_ += size;
  held_.erase(0, size);
}

// Tells what the bytes held are once no command could still follow from them, or the stream
// has ended: the longest command each of the codes finds, a sequence that is none, or at the
// end the start of one cut off.
void Explainer::settle(bool at_end) {
  while (!held_.empty()) {
    const std::span<const std::uint8_t> bytes(held_.data(), held_.size());
    if (!command_starts()[bytes[0]]) {
      take_text(bytes.first(1));
      held_.erase(0, 1);
      continue;
    }
    const Prospect prospect = prospect_of(bytes);
    if (prospect.open && !at_end) return;
    tell_text();
    const Told told = told_of(bytes, prospect);
    tell(told.size, told.what);
  }
}

int explain_files(std::span<const std::string> files, ShownArgument shown, std::FILE* out, std::FILE* err) {
  static const std::string standard_input[] = {"-"};
  if (files.empty()) files = standard_input;
  int status = 0;
  const auto write_line = [out](std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputc('\n', out);
  };
  std::vector<std::uint8_t> buffer(std::size_t{64} * 1024);
  for (const std::string& file : files) {
    const bool is_stdin = file == "-";
    const std::string name = is_stdin ? "standard input" : shown(file);
    if (files.size() > 1) write_line(name + ":");
    const int fd = is_stdin ? STDIN_FILENO : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      tell_failure(err, name);
      status = 2;
      continue;
    }
    Explainer explainer(shown, write_line);
    if (!feed_file(fd, explainer, buffer, out)) {
      tell_failure(err, name);
      status = 2;
    }
    explainer.finish();
    if (!is_stdin) ::close(fd);
    // Once standard output takes no more (a full disk, a reader gone), nothing more is read;
    // a reader that went away (`| head`) wanted no more, and is not told of.
    if (std::fflush(out) != 0 || std::ferror(out)) {
      if (errno != EPIPE) std::fprintf(err, "zokprint: standard output: %s\n", std::strerror(errno));
      return 1;
    }
  }
  return status;
}

}  // namespace zok
