/*
 * Turns a Video into values a test can compare: text and attribute letters that read well in a
 * failure, and raw bytes with the cursor for exact equality. fill_pattern gives the screen known
 * contents first, so that snapshots taken before and after show any cell that was not restored.
 */
#include "support/screen_fixture.h"

#include "pc/cp437.h"

namespace zok::test {

std::string screen_text(const Video& video, int top, int bottom, int left, int right) {
  if (right < 0) right = video.cols() - 1;
  std::string out;
  for (int row = top; row <= bottom; ++row) {
    for (int col = left; col <= right; ++col) out += cp437_to_utf8(video.at(row, col).ch);
    if (row < bottom) out += '\n';
  }
  return out;
}

std::string screen_attrs(const Video& video, int top, int bottom, const Legend& legend) {
  std::string out;
  for (int row = top; row <= bottom; ++row) {
    for (int col = 0; col < video.cols(); ++col) {
      char letter = '?';
      for (const auto& [name, attr] : legend) {
        // There is no break, so of two letters with the same attribute the later in map order
        // wins.
        if (attr == video.at(row, col).attr) letter = name;
      }
      out += letter;
    }
    if (row < bottom) out += '\n';
  }
  return out;
}

void fill_pattern(Video& video) {
  for (int row = 0; row < video.rows(); ++row) {
    for (int col = 0; col < video.cols(); ++col) {
      // Row 1, column 2 gets 'A' + 9, which is 'J', and attribute 23.
      video.put(row, col,
                {static_cast<std::uint8_t>('A' + (row * 7 + col) % 26),
                 static_cast<std::uint8_t>((row * 13 + col * 5) % 256)});
    }
  }
}

Snapshot snapshot(const Video& video) {
  Snapshot s{{}, video.cursor_row(), video.cursor_col(), video.cursor_shape().start, video.cursor_shape().end};
  for (int row = 0; row < video.rows(); ++row) {
    for (int col = 0; col < video.cols(); ++col) {
      s.cells += static_cast<char>(video.at(row, col).ch);
      s.cells += static_cast<char>(video.at(row, col).attr);
    }
  }
  return s;
}

}  // namespace zok::test
