// The renderer read back through a real terminal emulator (libvterm): what the emulator shows
// must be what video memory holds, glyph, colours, blink, bold, reverse and cursor, in each
// way a terminal can be set up (256 colours, 8 colours, monochrome, no UTF-8).
#include "pc/linux/terminal/renderer.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "app/main_screen.h"
#include "app/program.h"
#include "pc/cp437.h"
#include "pc/keys.h"
#include "pc/linux/terminal/screen_view.h"
#include "pc/sim/sim_pc.h"
#include "screen/cursor.h"
#include "screen/panel.h"
#include "screen/window.h"
#include "support/terminal_screen.h"

namespace zok {
namespace {

// The emulator on the far end of a pipe that the renderer writes into.
using Emulator = test::TerminalScreen;

// The terminal's sixteen or eight colours, the nearest of 256 to the PC's, the PC's by value.
enum class Colours { sixteen, eight, palette, direct, mono };

struct TerminalSetup {
  const char* name;
  const char* term;
  const char* locale;
  bool want_colour;
  Colours colours;                 // what the terminal can show, and so what the renderer must use
  bool blinks = true;              // the terminal has blink
  bool hides_cursor = true;        // ... and a way to hide its cursor
  Repeats repeats = Repeats::all;  // the terminal is that of tmux (ASCII) or GNU screen (none)
  Repeats taken = repeats;         // ... as the bytes show, whatever the environment told
  bool colorterm_direct = false;   // COLORTERM says the terminal takes colours by value
  friend void PrintTo(const TerminalSetup& s, std::ostream* os) { *os << s.name; }
};
// Each terminal type in colour and monochrome, with UTF-8 and without (the line-drawing set
// by escape sequence on xterm, by shift in and shift out on the others).
const TerminalSetup setups[] = {
    {"Xterm256", "xterm-256color", "C.UTF-8", true, Colours::palette},
    {"Xterm16", "xterm-16color", "C.UTF-8", true, Colours::sixteen},
    {"Xterm8", "xterm", "C.UTF-8", true, Colours::eight},
    // Colours by value: a direct-colour entry, and COLORTERM on a 256-colour one.
    {"XtermDirect", "xterm-direct", "C.UTF-8", true, Colours::direct},
    {"Xterm256Truecolor", "xterm-256color", "C.UTF-8", true, Colours::direct, true, true, Repeats::all, Repeats::all,
     true},
    {"Screen", "screen", "C.UTF-8", true, Colours::eight},
    {"Screen256", "screen-256color", "C.UTF-8", true, Colours::palette},
    {"Tmux256", "tmux-256color", "C.UTF-8", true, Colours::palette},
    {"Linux", "linux", "C.UTF-8", true, Colours::eight},
    {"Vt100", "vt100", "C.UTF-8", true, Colours::mono, true, false},
    {"XtermMono", "xterm-mono", "C.UTF-8", true, Colours::mono, false, false},
    {"NoColourWanted", "xterm-256color", "C.UTF-8", false, Colours::mono},
    {"NoColourTerminal", "vt220", "C.UTF-8", true, Colours::mono},
    {"CLocale", "xterm-256color", "C", true, Colours::palette},
    {"CLocaleTmux256", "tmux-256color", "C", true, Colours::palette},
    {"CLocaleScreen", "screen", "C", true, Colours::eight},
    {"CLocaleLinux", "linux", "C", true, Colours::eight},
    {"CLocaleVt100", "vt100", "C", true, Colours::mono, true, false},
    {"CLocaleNoColourWanted", "xterm-256color", "C", false, Colours::mono},
    // TERM as the user's own terminal has it, inside tmux and GNU screen.
    {"Xterm256InTmux", "xterm-256color", "C.UTF-8", true, Colours::palette, true, true, Repeats::ascii},
    {"Xterm256InScreen", "xterm-256color", "C.UTF-8", true, Colours::palette, true, true, Repeats::none},
    // ... and reached over ssh from a tmux whose panes say they are xterm-256color.
    {"Xterm256FromTmuxOverSsh", "xterm-256color", "C.UTF-8", true, Colours::palette, true, true, Repeats::all,
     Repeats::ascii},
    // ... and a terminal that repeats nothing though its entry says it does.
    {"Xterm256RepeatingNothing", "xterm-256color", "C.UTF-8", true, Colours::palette, true, true, Repeats::all,
     Repeats::none},
};

// The bytes as tmux or GNU screen take them: the repeat sequence does nothing after a
// character beyond ASCII (tmux), or at all (screen).
std::string as_taken(const std::string& bytes, Repeats repeats) {
  if (repeats == Repeats::all) return bytes;
  std::string out;
  bool last_ascii = false;  // the last character written
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      const std::size_t end = bytes.find_first_not_of("0123456789;?", i + 2);
      if (end == std::string::npos) return out + bytes.substr(i);
      const bool repeat = bytes[end] == 'b';
      if (!repeat || (repeats == Repeats::ascii && last_ascii)) out.append(bytes, i, end + 1 - i);
      i = end;
      continue;
    }
    if (b >= 0x20 && b < 0x7F) last_ascii = true;
    if (b >= 0xC0) last_ascii = false;
    out += bytes[i];
  }
  return out;
}

// The renderer on a pipe whose other end feeds the emulator, both 80 x rows.
class RendererFixture : public ::testing::Test {
 protected:
  void start(const TerminalSetup& s, int rows = 25, int cols = 80) {
    setup_ = s;
    ASSERT_NE(std::setlocale(LC_CTYPE, s.locale), nullptr);
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    // Room for the largest frame, so that the renderer never waits for the reader.
    ::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    read_end_ = fds[0];
    out_ = ::fdopen(fds[1], "w");
    in_ = std::fopen("/dev/null", "r");
    std::string error;
    renderer_ = Renderer::open(out_, s.term, s.want_colour, s.colorterm_direct, s.repeats, error);
    ASSERT_TRUE(renderer_) << error;
    ASSERT_EQ(renderer_->colour(), s.colours != Colours::mono);
    renderer_->resize(rows, cols);
    emulator_ = std::make_unique<Emulator>(rows, cols, [this](std::string_view answer) { answers_ += answer; });
  }
  void TearDown() override {
    renderer_.reset();
    if (out_) std::fclose(out_);
    if (in_) std::fclose(in_);
    if (read_end_ >= 0) ::close(read_end_);
    out_ = in_ = nullptr;
    read_end_ = -1;
  }

  // Paints, hands the bytes to the emulator, and returns how many there were. The emulator's
  // answer to where its cursor is goes back to the renderer, as the terminal's reader hands
  // it on, and a frame drawn again at once where that asks for it.
  // With `most`, only the frame's next piece of about that many bytes; whole_ tells whether
  // that ended the frame.
  std::size_t paint(const Video& video, int first_row = 0, std::size_t most = std::numeric_limits<std::size_t>::max()) {
    whole_ = renderer_->paint(video, first_row, most);
    std::size_t bytes = pass_on();
    int row = 0, col = 0;
    if (!answering_) answers_.clear();
    if (!answers_.empty() && std::sscanf(answers_.c_str(), "\033[%d;%dR", &row, &col) == 2) {
      ++reports_;
      answers_.clear();
      if (renderer_->cursor_reported(CursorReport{row, col})) {
        whole_ = renderer_->paint(video, first_row, most);
        bytes += pass_on();
      }
    }
    return bytes;
  }
  std::size_t pass_on() {
    std::string bytes;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(read_end_, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<std::size_t>(n));
    emulator_->feed(as_taken(bytes, setup_.taken));
    return bytes.size();
  }

  // Every cell and the cursor of the emulator from (top, left) on against video memory from
  // `first_row` on; the mismatches listed.
  void expect_shows(const Video& video, int first_row = 0, int top = 0, int left = 0) {
    const TerminalSetup& s = setup_;
    std::vector<std::string> wrong;
    const int rows = std::min(video.rows() - first_row, emulator_->rows());
    const int cursor_row = video.cursor_row() - first_row;
    const bool visible = !video.cursor_shape().hidden() && video.on_screen(video.cursor_row(), video.cursor_col()) &&
                         cursor_row >= 0 && cursor_row < rows;
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < video.cols(); ++c) {
        const Cell cell = video.at(first_row + r, c);
        const Emulator::Cell shown = emulator_->at(top + r, left + c);
        const bool under_cursor = visible && r == cursor_row && c == video.cursor_col();
        const std::string why = mismatch(s, cell, shown, under_cursor);
        if (!why.empty() && wrong.size() < 12) {
          char where[96];
          std::snprintf(where, sizeof where, "row %d col %d, code 0x%02X attr 0x%02X: ", first_row + r, c, cell.ch,
                        cell.attr);
          wrong.push_back(where + why);
        }
      }
    }
    std::string list;
    for (const auto& w : wrong) list += w + "\n";
    EXPECT_TRUE(wrong.empty()) << s.name << ":\n" << list;
    // A terminal that cannot hide its cursor shows it wherever the frame left it.
    EXPECT_EQ(emulator_->cursor_visible(), visible || !s.hides_cursor);
    if (visible) {
      EXPECT_EQ(emulator_->cursor_row(), top + cursor_row);
      EXPECT_EQ(emulator_->cursor_col(), left + video.cursor_col());
    }
  }

  void change_at_random(Video& video, std::mt19937& random);

  static std::string mismatch(const TerminalSetup& s, Cell cell, const Emulator::Cell& shown, bool under_cursor) {
    std::string why;
    auto check = [&](bool ok, const std::string& what) {
      if (!ok) why += what + " ";
    };
    const bool utf8 = std::string(s.locale) != "C";
    const char32_t glyph = cp437_to_unicode(cell.ch);
    if (utf8) {
      check(shown.ch == glyph, "glyph U+" + hex(shown.ch) + " not U+" + hex(glyph));
    } else {
      // Line glyphs from the terminal's line-drawing set, everything else in ASCII.
      const bool line = glyph >= 0x2500 && glyph <= 0x257F;
      check(line ? shown.ch >= 0x2500 && shown.ch <= 0x257F : shown.ch >= 0x20 && shown.ch < 0x7F,
            "glyph U+" + hex(shown.ch) + " for U+" + hex(glyph));
      if (glyph < 0x7F) check(shown.ch == glyph, "ASCII changed");
    }

    constexpr int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    const int fg = cell.attr & 0x0F;
    const int bg = (cell.attr >> 4) & 0x07;
    int want_fg = -1, want_bg = -1;
    bool want_bold = false, want_reverse = false;
    switch (s.colours) {
      case Colours::sixteen:
      case Colours::palette:
      case Colours::direct:
        want_fg = ansi[fg & 7] + (fg & 8);
        want_bg = ansi[bg];
        break;
      case Colours::eight:
        want_fg = ansi[fg & 7];
        want_bg = ansi[bg];
        want_bold = (fg & 8) != 0;
        break;
      case Colours::mono:
        want_bold = (fg & 8) != 0;
        want_reverse = bg != 0;
        break;
    }
    // A blank shows only its background: its foreground, bold and blink cannot be seen, but
    // where the cursor stands on it, which many terminals draw in its foreground (as the PC
    // does).
    if (shown.ch != U' ' || glyph != U' ' || under_cursor) {
      check(shown.fg == want_fg, "fg " + std::to_string(shown.fg) + " not " + std::to_string(want_fg));
      check(given_as(s, shown.fg_given), "fg given as " + std::to_string(shown.fg_given));
      check(shown.bold == want_bold, "bold");
    }
    check(given_as(s, shown.bg_given), "bg given as " + std::to_string(shown.bg_given));
    if (shown.ch != U' ' || glyph != U' ') check(shown.blink == (s.blinks && (cell.attr & 0x80) != 0), "blink");
    check(shown.bg == want_bg, "bg " + std::to_string(shown.bg) + " not " + std::to_string(want_bg));
    check(shown.reverse == want_reverse, "reverse");
    return why;
  }
  // Whether a colour came in the form the terminal's colours call for: one of its own sixteen,
  // one of the 256 beyond them, or by value.
  static bool given_as(const TerminalSetup& s, int given) {
    switch (s.colours) {
      case Colours::sixteen:
      case Colours::eight: return given < 16;
      case Colours::palette: return given >= 16 && given < 256;
      case Colours::direct: return given >= Emulator::by_value;
      case Colours::mono: return given == -1;
    }
    return false;
  }
  static std::string hex(char32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(c));
    return buf;
  }

  TerminalSetup setup_{};
  bool whole_ = true;      // the last paint ended its frame
  std::string answers_;    // what the emulator answered
  int reports_ = 0;        // cursor reports handed back
  bool answering_ = true;  // the emulator's answers reach the renderer
  std::unique_ptr<Renderer> renderer_;
  std::unique_ptr<Emulator> emulator_;
  std::FILE* out_ = nullptr;
  std::FILE* in_ = nullptr;
  int read_end_ = -1;
};

class RendererTest : public RendererFixture, public ::testing::WithParamInterface<TerminalSetup> {
 protected:
  void start(int rows = 25, int cols = 80) { RendererFixture::start(GetParam(), rows, cols); }
};

// Every code with every attribute: cell k holds code k % 256 in attribute 7k + k / 256.
void fill_all_codes(Video& video) {
  for (int k = 0; k < video.rows() * video.cols(); ++k) {
    video.put(k / video.cols(), k % video.cols(),
              Cell{static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(7 * k + k / 256)});
  }
}

TEST_P(RendererTest, ShowsEveryCodeInEveryAttribute) {
  start();
  Video video(25, 80, renderer_->colour());
  fill_all_codes(video);
  video.set_cursor(12, 40);
  paint(video);
  expect_shows(video);

  // Hidden by its shape, the cursor is not seen; visible again, it is where the BIOS has it.
  video.set_cursor_shape(CursorShape{0x30, 0});
  paint(video);
  expect_shows(video);
  video.set_cursor_shape(CursorShape{6, 7});
  video.set_cursor(24, 79);
  paint(video);
  expect_shows(video);
  // Off the screen (the backdrop leaves it on row 25), it cannot be seen either.
  video.set_cursor(25, 5);
  paint(video);
  expect_shows(video);
}

TEST_P(RendererTest, ShowsTheMainScreenFrameByFrame) {
  start();
  SimPc pc(25, 80, renderer_->colour());
  pc.keys({key::down, key::down, key::end, key::home, key::esc});
  std::vector<std::size_t> bytes;
  pc.on_key_wait = [&] {
    bytes.push_back(paint(pc.video()));
    expect_shows(pc.video());
    // Nothing changed, nothing written.
    EXPECT_EQ(paint(pc.video()), 0u);
  };
  EXPECT_EQ(run_program(pc), 0);
  ASSERT_EQ(bytes.size(), 5u);
  // After the first frame, a moved bar costs a few cells, not a screen.
  for (std::size_t i = 1; i < bytes.size(); ++i) EXPECT_LT(bytes[i], 300u) << "frame " << i;
  // The first frame draws the whole screen (the blanks of one colour by clearing it).
  EXPECT_GT(bytes[0], 1000u);
  // Whether a line glyph is repeated is asked once, where it may be.
  const TerminalSetup& s = GetParam();
  std::string error;
  const Terminfo entry = *Terminfo::load(s.term, error);
  const bool asks =
      s.repeats == Repeats::all && std::string(s.locale) != "C" && !entry.rep.empty() && !entry.ask_cursor.empty();
  EXPECT_EQ(reports_, asks ? 1 : 0);
}

// On 60 rows the backdrop's last row shows as blank paper, and the rows below stay blank.
TEST_P(RendererTest, ShowsTheMainScreenOnSixtyRows) {
  start(60);
  SimPc pc(60, 80, renderer_->colour());
  pc.keys({key::esc});
  pc.on_key_wait = [&] {
    paint(pc.video());
    expect_shows(pc.video());
    EXPECT_EQ(pc.video().at(25, 40), (Cell{' ', 0x70}));
  };
  EXPECT_EQ(run_program(pc), 0);
}

// On 24 rows the terminal shows rows 1-24 while row 0 holds only paper, rows 0-23 while
// anything else stands there: the main screen, a submenu, the shell's screen with the cursor
// on its top row, and the main screen given back after it.
TEST_P(RendererTest, ShowsTwentyFourRowsOfTheScreenFromTheRowTheViewChooses) {
  start(24);
  SimPc pc(25, 80, renderer_->colour());
  std::vector<int> firsts;
  auto frame = [&] {
    const int first = first_shown_row(pc.video(), 24);
    firsts.push_back(first);
    paint(pc.video(), first);
    expect_shows(pc.video(), first);
  };
  pc.on_key_wait = frame;
  pc.on_shell = frame;
  pc.key(key::down);
  pc.type("e");
  pc.key(key::esc);
  pc.type("s");
  pc.key(key::esc);
  EXPECT_EQ(run_program(pc), 0);
  EXPECT_EQ(firsts, (std::vector<int>{1, 1, 1, 1, 0, 1}));
}

// Shrunk by a row as xterm and st shrink, a terminal whose cursor was on its last row slides
// its screen up, and the user's screen from before the start (under the alternate screen)
// loses its top row: the hidden cursor waits on the top row, where no shrink moves it. Each
// screen of a walk through the menus, shrunk from 25 rows to 24, and back.
TEST_P(RendererTest, AShrinkingWindowSlidesNothingWhileTheCursorIsHidden) {
  start();
  SimPc pc(25, 80, renderer_->colour());
  pc.keys({key::down, key::enter, key::down, key::esc, key::end, key::enter, key::esc, key::esc});
  pc.on_key_wait = [&] {
    paint(pc.video());
    if (!pc.video().cursor_shape().hidden() && GetParam().hides_cursor) return;
    EXPECT_EQ(emulator_->resize(24, 80), 0) << "the cursor stood on row " << emulator_->cursor_row();
    renderer_->resize(24, 80);
    paint(pc.video(), first_shown_row(pc.video(), 24));
    expect_shows(pc.video(), first_shown_row(pc.video(), 24));
    EXPECT_EQ(emulator_->resize(25, 80), 0);
    renderer_->resize(25, 80);
    paint(pc.video());
    expect_shows(pc.video());
  };
  EXPECT_EQ(run_program(pc), 0);
}

// In a larger window the PC's screen stands in the middle, and the rest is the PC's black
// where the terminal erases in a colour (bce), as a monitor's border; elsewhere it keeps the
// terminal's background, which the blanks to write would cost in proportion to the window.
// Larger by a column, by much, and a resize between sizes.
TEST_P(RendererTest, InALargerWindowTheScreenStandsInTheMiddleInABlackBorder) {
  const TerminalSetup& s = GetParam();
  std::string error;
  const bool erases_in_colour = Terminfo::load(s.term, error)->bce;
  const int black = s.colours == Colours::mono || !erases_in_colour ? -1 : 0;
  struct Size {
    int rows, cols;
  };
  start(40, 100);
  SimPc pc(25, 80, renderer_->colour());
  pc.keys({key::down, key::enter, key::esc, key::esc});
  int frame = 0;
  pc.on_key_wait = [&] {
    for (const Size size : {Size{40, 100}, Size{25, 81}, Size{60, 132}}) {
      SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
      if (frame++ > 0) {
        emulator_->resize(size.rows, size.cols);
        renderer_->resize(size.rows, size.cols);
      }
      paint(pc.video());
      const int top = (size.rows - 25) / 2;
      const int left = (size.cols - 80) / 2;
      expect_shows(pc.video(), 0, top, left);
      std::vector<std::string> wrong;
      for (int r = 0; r < size.rows; ++r)
        for (int c = 0; c < size.cols; ++c) {
          if (r >= top && r < top + 25 && c >= left && c < left + 80) continue;
          const Emulator::Cell cell = emulator_->at(r, c);
          if ((cell.ch != U' ' || cell.bg != black || cell.reverse) && wrong.size() < 8)
            wrong.push_back(std::to_string(r) + "," + std::to_string(c) + ": bg " + std::to_string(cell.bg));
        }
      EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
    }
  };
  EXPECT_EQ(run_program(pc), 0);
}

// The largest window a terminal can tell: the screen in its middle, the border cleared, and
// no more bytes or memory than in the usual one.
TEST_F(RendererFixture, TheLargestWindowCostsWhatTheUsualOneDoes) {
  start({"Xterm256", "xterm-256color", "C.UTF-8", true, Colours::palette});
  SimPc pc(25, 80, renderer_->colour());
  pc.keys({key::down, key::esc});
  std::vector<std::size_t> bytes;
  pc.on_key_wait = [&] {
    bytes.push_back(paint(pc.video()));
    renderer_->resize(65535, 65535);
    renderer_->paint(pc.video(), 0);
    std::string out;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(read_end_, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    EXPECT_LT(out.size(), bytes.back() + 1000);
    EXPECT_NE(out.find("\033[32756;32733H"), std::string::npos) << out.substr(0, 80);  // the paper's top left
    renderer_->resize(25, 80);
  };
  EXPECT_EQ(run_program(pc), 0);
}

// The bar moved up a line on a slow line, in pieces of a cell: the line it leaves goes back
// to the menu's colours first, and only then is the line above lit; with a key held, that new
// bar is the one the next key takes away again.
TEST_F(RendererFixture, InPiecesTheBarLeavesItsLineBeforeItLightsTheNext) {
  start({"Xterm256", "xterm-256color", "C.UTF-8", true, Colours::palette});
  SimPc pc(25, 80, renderer_->colour());
  pc.keys({key::down, key::up, key::esc});
  auto row_of = [&](const std::string& label) {
    for (int r = 0; r < 25; ++r)
      if (emulator_->text(r).find(label) != std::string::npos) return r;
    return -1;
  };
  auto shown_row = [&](int r) {
    std::vector<Emulator::Cell> cells;
    for (int c = 0; c < 80; ++c) cells.push_back(emulator_->at(r, c));
    return cells;
  };
  int frame = 0;
  pc.on_key_wait = [&] {
    if (frame++ != 2) {
      paint(pc.video());
      return;
    }
    const int left = row_of("Line spacing");
    const int lit = row_of("re-Initialize");
    ASSERT_EQ(lit, left - 1);
    // For each piece, the line it changed: L the one the bar leaves, N the one it lights.
    std::string order;
    do {
      const auto left_before = shown_row(left);
      const auto lit_before = shown_row(lit);
      paint(pc.video(), 0, 1);
      if (shown_row(left) != left_before) order += 'L';
      if (shown_row(lit) != lit_before) order += 'N';
    } while (!whole_ && order.size() < 200);
    ASSERT_TRUE(whole_);
    expect_shows(pc.video());
    const std::size_t first_lit = order.find('N');
    ASSERT_NE(first_lit, std::string::npos) << order;
    EXPECT_GT(first_lit, 1u) << order;
    EXPECT_EQ(order.find('L', first_lit), std::string::npos) << order;
  };
  EXPECT_EQ(run_program(pc), 0);
  EXPECT_EQ(frame, 3);
}

// A window that reaches row 0 brings it into view while it stands; closed, the credit line
// on row 24 is back. Switching costs the cells that differ, not a screen.
TEST_P(RendererTest, AWindowOnRowZeroShowsItWhileItStands) {
  start(24);
  SimPc pc(25, 80, renderer_->colour());
  Panel p(pc);
  screen_init(p);
  main_backdrop(p);
  main_title(p);
  ASSERT_EQ(first_shown_row(pc.video(), 24), 1);
  paint(pc.video(), 1);
  expect_shows(pc.video(), 1);
  ASSERT_NE(win_open(p, 0, 10, 2, 40, 0, 0x4F, 0x4E), 0);
  win_puts(p, "on row 1");
  cursor_show(p);
  ASSERT_EQ(first_shown_row(pc.video(), 24), 0);
  paint(pc.video(), 0);
  expect_shows(pc.video(), 0);
  EXPECT_EQ(emulator_->at(0, 10).ch, U'┌');
  cursor_hide(p);
  win_close(p);
  ASSERT_EQ(first_shown_row(pc.video(), 24), 1);
  paint(pc.video(), 1);
  expect_shows(pc.video(), 1);
  EXPECT_NE(emulator_->text(23).find("Epson (FX) Version"), std::string::npos);
}

// A thousand random frames, each read back whole: windows opened with their borders, runs
// of one glyph and of blanks, single cells, the cursor moved, shown and hidden, and now and
// then another program scribbling on the terminal before a repaint.
// A random change to the screen: a window, a run of one glyph, blanks, single cells, the
// cursor moved or hidden, or another program's scribble on the terminal.
void RendererFixture::change_at_random(Video& video, std::mt19937& random) {
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto code = [&] { return static_cast<std::uint8_t>(pick(256)); };
  constexpr std::uint8_t border[] = {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC, 0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9};
  const int row = pick(25);
  const int col = pick(80);
  const auto attr = code();
  switch (pick(6)) {
    case 0: {  // a window: blanks in one attribute inside a line border
      const int bottom = std::min(24, row + 1 + pick(10));
      const int right = std::min(79, col + 1 + pick(40));
      const auto line = border[pick(std::size(border))];
      for (int r = row; r <= bottom; ++r)
        for (int c = col; c <= right; ++c)
          video.put(r, c, Cell{r == row || r == bottom || c == col || c == right ? line : std::uint8_t{' '}, attr});
      break;
    }
    case 1: {  // a run of one glyph
      const auto glyph = code();
      for (int c = col, end = std::min(80, col + 1 + pick(60)); c < end; ++c) video.put(row, c, Cell{glyph, attr});
      break;
    }
    case 2:  // blanks to the end of the row, in one attribute or in alternate ones
      for (int c = col; c < 80; ++c) video.put(row, c, Cell{' ', c % 7 == 0 && pick(2) ? code() : attr});
      break;
    case 3:  // single cells anywhere
      for (int i = 0; i < 1 + pick(12); ++i) video.put(pick(25), pick(80), Cell{code(), code()});
      break;
    case 4:  // the cursor: moved, sometimes off the screen, shown or hidden
      video.set_cursor(pick(26), pick(80));
      video.set_cursor_shape(pick(3) == 0 ? CursorShape{0x20, 0} : CursorShape{6, 7});
      break;
    case 5:  // another program wrote on the terminal and left its attributes on
      if (pick(4) == 0) {
        emulator_->feed("\033[1;5;7;33;44mscribble\033[?25h\033[3;9H");
        renderer_->repaint_all();
      }
      break;
  }
}

TEST_P(RendererTest, ShowsEachOfAThousandRandomFrames) {
  start();
  Video video(25, 80, renderer_->colour());
  std::mt19937 random(1984);
  for (int frame = 0; frame < 1000 && !HasFailure(); ++frame) {
    change_at_random(video, random);
    paint(video);
    expect_shows(video);
    if (HasFailure()) ADD_FAILURE() << "frame " << frame;
  }
}

// As on a slow line: each frame goes out in pieces of about so many bytes (each ends at a
// cell: one more than the count at most), and the screen often changes again before the last
// piece. Whatever the pieces left half drawn, the frame that ends shows the screen as it is.
TEST_P(RendererTest, FramesInPiecesCutShortByNewerOnesEndShowingTheLast) {
  start();
  Video video(25, 80, renderer_->colour());
  std::mt19937 random(1776);
  // A cell's motion, colours (by value: 40 bytes), glyph, repeat and question.
  constexpr std::size_t cell_bytes = 96;
  for (int frame = 0; frame < 300 && !HasFailure(); ++frame) {
    change_at_random(video, random);
    const std::size_t most = 1 + random() % 64;
    EXPECT_LE(paint(video, 0, most), most + cell_bytes);
    if (random() % 3 != 0) continue;
    for (int piece = 0; !whole_ && piece < 4000; ++piece) EXPECT_LE(paint(video, 0, most), most + cell_bytes);
    ASSERT_TRUE(whole_);
    expect_shows(video);
    if (HasFailure()) ADD_FAILURE() << "frame " << frame;
  }
}

TEST_P(RendererTest, RepaintsAfterAnotherProgramUsedTheTerminal) {
  start();
  Video video(25, 80, renderer_->colour());
  fill_all_codes(video);
  video.set_cursor(3, 4);
  paint(video);

  // A shell ran on it: colours left on, the cursor shown elsewhere, the screen scribbled on.
  renderer_->shell_mode();
  emulator_->feed("\033[2J\033[H\033[1;5;31;42m$ ls\r\nfiles\033[?25h\033[10;10H");
  renderer_->program_mode();
  paint(video);
  expect_shows(video);

  // Suspended: the strings that leave and take back the panel's screen, then a repaint.
  video.set_cursor_shape(CursorShape{0x30, 0});
  paint(video);
  emulator_->feed(renderer_->leave_string());
  EXPECT_TRUE(emulator_->cursor_visible());
  if (!renderer_->enter_string().empty()) {
    EXPECT_EQ(emulator_->at(0, 0).ch, U' ');  // the normal screen
  }
  emulator_->feed("\033[7mstopped\033[27m");
  emulator_->feed(renderer_->enter_string());
  renderer_->repaint_all();
  paint(video);
  expect_shows(video);
}

TEST_P(RendererTest, NoticeStandsInPlaceOfTheScreenUntilRepainted) {
  start();
  Video video(25, 80, renderer_->colour());
  fill_all_codes(video);
  paint(video);
  renderer_->resize(20, 70);
  renderer_->notice({"please make the window larger, and even larger than that"});
  pass_on();
  std::string top;
  for (int c = 0; c < 70; ++c) top += static_cast<char>(emulator_->at(0, c).ch);
  EXPECT_EQ(top, "please make the window larger, and even larger than that              ");
  EXPECT_EQ(emulator_->at(1, 0).ch, U' ');
  EXPECT_EQ(emulator_->cursor_visible(), !GetParam().hides_cursor);

  renderer_->resize(25, 80);
  paint(video);
  expect_shows(video);
}

// Without UTF-8: the line-drawing set's single lines for single and double lines alike, and
// the nearest ASCII for the rest.
TEST_F(RendererFixture, WithoutUtf8LinesComeFromTheLineDrawingSet) {
  start({"CLocale", "xterm-256color", "C", true, Colours::palette});
  struct Glyph {
    std::uint8_t code;
    char32_t shown;
  };
  constexpr Glyph glyphs[] = {
      {0xC9, U'┌'}, {0xCD, U'─'}, {0xBB, U'┐'}, {0xBA, U'│'}, {0xC8, U'└'}, {0xBC, U'┘'}, {0xD6, U'┌'}, {0xC4, U'─'},
      {0xB3, U'│'}, {0xC5, U'┼'}, {0xCC, U'├'}, {0xB9, U'┤'}, {0xCB, U'┬'}, {0xCA, U'┴'}, {'A', U'A'},  {0x82, U'e'},
      {0x8E, U'A'}, {0xE1, U'B'}, {0xDB, U'#'}, {0x00, U' '}, {0x01, U'o'}, {0x18, U'^'}, {0xF8, U'o'}, {0xFF, U' '},
  };
  Video video(25, 80, true);
  for (std::size_t i = 0; i < std::size(glyphs); ++i) video.put(0, static_cast<int>(i), Cell{glyphs[i].code, 0x1E});
  paint(video);
  expect_shows(video);
  for (std::size_t i = 0; i < std::size(glyphs); ++i) {
    EXPECT_EQ(static_cast<std::uint32_t>(emulator_->at(0, static_cast<int>(i)).ch),
              static_cast<std::uint32_t>(glyphs[i].shown))
        << "code 0x" << std::hex << int{glyphs[i].code};
  }
}

// A question that is never answered (or answered so that it cannot be read) is taken, once
// its time is up, as a repeat not done: nothing is repeated any more, and the screen is mended.
TEST_F(RendererFixture, AQuestionNotAnsweredInTimeEndsTheRepeats) {
  for (const Repeats taken : {Repeats::none, Repeats::ascii}) {
    SCOPED_TRACE(taken == Repeats::none ? "repeating nothing" : "repeating ASCII");
    start({"Xterm256", "xterm-256color", "C.UTF-8", true, Colours::palette, true, true, Repeats::all, taken});
    answering_ = false;
    SimPc pc(25, 80, renderer_->colour());
    pc.keys({key::down, key::right, key::esc, key::esc});
    int frames = 0;
    pc.on_key_wait = [&] {
      paint(pc.video());
      if (frames++ == 0) {
        ASSERT_TRUE(renderer_->question_open());
        ASSERT_TRUE(renderer_->cursor_unanswered());
        paint(pc.video());
      }
      EXPECT_FALSE(renderer_->question_open());
      expect_shows(pc.video());
    };
    EXPECT_EQ(run_program(pc), 0);
    TearDown();
  }
}

// GNU screen sets its second character set back to ASCII when its alternate screen is left
// (the shell, a stop): the panel's screen, taken back, still has its lines.
TEST_F(RendererFixture, WithoutUtf8TheLineDrawingSetIsAnnouncedAgainWhenTheScreenIsTakenBack) {
  start({"CLocaleScreen", "screen", "C", true, Colours::eight, true, true, Repeats::none});
  SimPc pc(25, 80, renderer_->colour());
  pc.keys({key::esc});
  pc.on_key_wait = [&] {
    paint(pc.video());
    for (const bool shell : {true, false}) {
      SCOPED_TRACE(shell ? "after the shell" : "after a stop");
      if (shell) renderer_->shell_mode();
      emulator_->feed(renderer_->leave_string() + "\033)B$ exit\r\n" + renderer_->enter_string());
      if (shell) {
        renderer_->program_mode();
      } else {
        renderer_->repaint_all();
      }
      paint(pc.video());
      expect_shows(pc.video());
    }
  };
  EXPECT_EQ(run_program(pc), 0);
}

INSTANTIATE_TEST_SUITE_P(Terminals, RendererTest, ::testing::ValuesIn(setups),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(RendererOpen, TerminalsItCannotDrawOnAreTold) {
  struct Refused {
    const char* term;
    std::string error;
  };
  const std::string long_term(5000, 't');
  // TERM is shown by the rule of every text from outside: escaped and cut.
  for (const Refused& r : {Refused{"no-such-terminal", "the terminal type \"no-such-terminal\" is not known"},
                           Refused{"dumb", "the terminal type \"dumb\" cannot place the cursor"},
                           Refused{"\x1b]0;pwned\x07", "the terminal type \"\\x1b]0;pwned\\x07\" is not known"},
                           Refused{long_term.c_str(), "the terminal type \"" + std::string(200, 't') +
                                                          "... (5000 bytes)\" is not known"}}) {
    std::FILE* out = std::fopen("/dev/null", "w");
    std::FILE* in = std::fopen("/dev/null", "r");
    std::string error;
    EXPECT_FALSE(Renderer::open(out, r.term, true, false, Repeats::all, error));
    EXPECT_EQ(error, r.error);
    std::fclose(out);
    std::fclose(in);
  }
}

}  // namespace
}  // namespace zok
