#include "pc/linux/terminal/screen_view.h"

namespace zok {

namespace {

constexpr int short_screen_rows = 25;
constexpr std::uint8_t paper_attr = 0x70;  // black on light grey, the main screen's paper
constexpr Cell blank{};                    // the screen as the panel found it

bool only_paper(const Video& video, int row) {
  for (int col = 0; col < video.cols(); ++col) {
    const Cell cell = video.at(row, col);
    if (cell.attr != paper_attr && cell != blank) return false;
  }
  return true;
}

}  // namespace

int rows_needed(int screen_rows) { return screen_rows == short_screen_rows ? short_screen_rows - 1 : screen_rows; }

int first_shown_row(const Video& video, int terminal_rows) {
  if (terminal_rows >= video.rows() || terminal_rows < rows_needed(video.rows())) return 0;
  return only_paper(video, 0) ? 1 : 0;
}

}  // namespace zok
