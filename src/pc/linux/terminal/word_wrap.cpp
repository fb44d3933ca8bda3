/*
 * Fills lines greedily: a word joins the open line if it fits with one blank before it, otherwise
 * it starts a new one. Runs of blanks shrink to one, and a text of blanks gives no lines.
 */
#include "pc/linux/terminal/word_wrap.h"

namespace zok {

std::vector<std::string> wrap_words(std::string_view text, int width) {
  const std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 1;
  std::vector<std::string> lines;
  std::string line;
  while (!text.empty()) {
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    text.remove_prefix(start);
    std::string_view word = text.substr(0, text.find(' '));
    text.remove_prefix(word.size());
    if (!line.empty() && line.size() + 1 + word.size() <= w) {
      line += ' ';
      line += word;
      continue;
    }
    if (!line.empty()) lines.push_back(line);
    // With w = 4, "abcdefghij" gives "abcd" and "efgh", and "ij" stays open for the next word.
    for (; word.size() > w; word.remove_prefix(w)) lines.emplace_back(word.substr(0, w));
    line = word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace zok
