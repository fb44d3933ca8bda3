/*
 * Finds the default queue in the text of an lpoptions file and cuts the instance off a
 * destination. The scan goes line by line and stops at the first default line that yields a queue.
 * Lines without one are passed over.
 */
#include "pc/linux/printers/lpoptions.h"

namespace zok {

namespace {
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim_front(std::string_view text) {
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  return text;
}

bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}
}  // namespace

std::string lpoptions_default(std::string_view text) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = trim_front(text.substr(0, end));
    // The last line needs its own case: npos + 1 wraps to 0, so the loop would read the same text
    // for ever.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    line = line.substr(0, line.find('#'));
    std::size_t word_end = 0;
    while (word_end < line.size() && !blank(line[word_end])) ++word_end;
    if (!same_word(line.substr(0, word_end), "default")) continue;
    std::string_view name = trim_front(line.substr(word_end));
    std::size_t name_end = 0;
    while (name_end < name.size() && !blank(name[name_end])) ++name_end;
    const std::string_view queue = destination_queue(name.substr(0, name_end));
    // "Default" alone or "Default /draft" names no queue, so a later line may still set it.
    if (queue.empty()) continue;
    return std::string(queue);
  }
  return "";
}

std::string_view destination_queue(std::string_view destination) {
  return destination.substr(0, destination.find('/'));
}

}  // namespace zok
