#include "pc/linux/terminal/renderer.h"

#include <langinfo.h>
#include <termios.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "pc/cp437.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace zok {

struct Renderer::Curses {
  SCREEN* screen;
  std::FILE* out;
};

namespace {

// The PC's colour numbers (blue 1, red 4) in the terminal's ANSI order (red 1, blue 4).
constexpr short ansi_of_pc[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                 COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Without a UTF-8 locale curses shows only ASCII and the terminal's line-drawing set: the
// box-drawing glyphs, double lines included, become that set's single lines (given by their
// VT100 letters, from 0xB3 on); every other glyph becomes the nearest ASCII.
constexpr char acs_lines[] = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";
constexpr std::uint8_t first_line = 0xB3;
constexpr std::uint8_t last_line = 0xDA;
static_assert(sizeof(acs_lines) - 1 == last_line - first_line + 1);

// (The box-drawing codes among them never get this far: their rows show them for reading.)
constexpr char ascii_low[] = " oo*****#o#oodd*><|!PS_|^v><L-^v";  // 0x00-0x1F
constexpr char ascii_high[] =                                       // 0x7F-0xFF
    "^"
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"
    "aiounNao?--%%!<>###|++++++|+++++"
    "++++-++++++++=+++++++++++++#####"
    "aBGpSsutFOOd8fen=+><()/~o..vn2# ";
static_assert(sizeof(ascii_low) - 1 == 0x20 && sizeof(ascii_high) - 1 == 0x81);

chtype ascii_glyph(std::uint8_t code) {
  if (code >= first_line && code <= last_line) return NCURSES_ACS(acs_lines[code - first_line]);
  if (code < 0x20) return static_cast<unsigned char>(ascii_low[code]);
  if (code < 0x7F) return code;
  return static_cast<unsigned char>(ascii_high[code - 0x7F]);
}

// Strips the padding ("$<5>") that terminfo puts into some strings for slow terminals:
// written raw, it would show as text.
std::string without_padding(const char* cap) {
  std::string out;
  if (cap == nullptr || cap == reinterpret_cast<const char*>(-1)) return out;
  for (const char* p = cap; *p; ++p) {
    const char* close = p[0] == '$' && p[1] == '<' ? std::strchr(p, '>') : nullptr;
    if (close) {
      p = close;
      continue;
    }
    out += *p;
  }
  return out;
}

std::string capability(const char* name) { return without_padding(tigetstr(name)); }

// With 8 colours: the pair of foreground (0-7) + 8 x background.
constexpr short light_grey_on_black = 7;
short eight_colour_pair(int index) {
  if (index == light_grey_on_black) return 0;
  return static_cast<short>(index < light_grey_on_black ? index + 1 : index);
}

constexpr std::uint8_t blink_bit = 0x80;
constexpr std::uint8_t intensity_bit = 0x08;

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// ncurses keeps one block from each newterm that delscreen does not give back; the leak
// checker is told so that it still finds the program's own leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:new_prescr\n"; }
#endif

std::unique_ptr<Renderer> Renderer::open(std::FILE* out, std::FILE* in, const char* term,
                                         bool want_colour, std::string& error) {
  SCREEN* screen = newterm(term, out, in);
  if (!screen) {
    error = term ? std::string("the terminal type \"") + term + "\" is not known" : "TERM is not set";
    return nullptr;
  }
  set_term(screen);
  if (capability("cup").empty()) {
    // A terminal that cannot place its cursor (dumb, an editor's shell buffer) could only
    // write every frame as a stream of text.
    endwin();
    delscreen(screen);
    error = std::string("the terminal type \"") + (term ? term : "") + "\" cannot place the cursor";
    return nullptr;
  }
  // The program reads the keys itself: curses only draws. cbreak, not raw, so that Ctrl-C
  // and Ctrl-Z keep their meaning.
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  // Curses would break off a frame when keys are waiting, and the screen would stay half
  // drawn while the program waits for them.
  typeahead(-1);
  // Ctrl-S and Ctrl-Q are keys of the panel (which ignores them), not flow control: a stray
  // Ctrl-S would freeze the screen, and the panel would look hung. Set after curses has set
  // its own modes, which it writes from its copy of them.
  termios modes{};
  if (::tcgetattr(fileno(out), &modes) == 0) {
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON);
    ::tcsetattr(fileno(out), TCSANOW, &modes);
  }
  def_prog_mode();
  // Until it has once been suspended and resumed, curses writes after every cursor movement,
  // some fifty writes for a frame; resumed, it writes each frame at once. This is done while
  // it is still on its own screen, which it leaves and takes again.
  endwin();
  doupdate();

  std::unique_ptr<Renderer> r(new Renderer(std::make_unique<Curses>(Curses{screen, out})));
  r->utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  if (want_colour && has_colors() && start_color() == OK) {
    // Every PC colour pair gets a curses pair of its own from 1 on. Where the terminal has
    // only 64 pairs, light grey on black takes pair 0, which curses (with no default
    // colours asked for) writes as explicit white on black.
    if (COLORS >= 16 && COLOR_PAIRS > 128) {
      r->colour_ = Colours::sixteen;
      for (int a = 0; a < 128; ++a) {
        const short fg = static_cast<short>(ansi_of_pc[a & 7] + (a & intensity_bit ? 8 : 0));
        init_pair(static_cast<short>(a + 1), fg, ansi_of_pc[(a >> 4) & 7]);
      }
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
      r->colour_ = Colours::eight;
      for (int i = 0; i < 64; ++i)
        if (const short pair = eight_colour_pair(i)) init_pair(pair, ansi_of_pc[i & 7], ansi_of_pc[i >> 3]);
    }
  }
  return r;
}

Renderer::Renderer(std::unique_ptr<Curses> curses) : curses_(std::move(curses)) {}

Renderer::~Renderer() {
  set_term(curses_->screen);
  const std::string end = end_string();
  endwin();
  std::fwrite(end.data(), 1, end.size(), curses_->out);
  std::fflush(curses_->out);
  delscreen(curses_->screen);
}

int Renderer::rows() const { return LINES; }
int Renderer::cols() const { return COLS; }

void Renderer::resize(int rows, int cols) {
  if (rows == LINES && cols == COLS) return;
  resize_term(rows, cols);
  repaint_all();
}

Renderer::Look Renderer::look(Cell cell) const {
  Look look;
  const int fg = cell.attr & 0x0F;
  const int bg = (cell.attr >> 4) & 0x07;
  switch (colour_) {
    case Colours::sixteen:
      look.pair = static_cast<short>((cell.attr & 0x7F) + 1);
      break;
    case Colours::eight:
      look.pair = eight_colour_pair((fg & 7) + 8 * bg);
      if (fg & intensity_bit) look.attrs |= A_BOLD;
      break;
    case Colours::none:
      // A monochrome adapter shows a lit background as reverse video.
      if (bg != 0) look.attrs |= A_REVERSE;
      if (fg & intensity_bit) look.attrs |= A_BOLD;
      break;
  }
  if (cell.attr & blink_bit) look.attrs |= A_BLINK;
  return look;
}

void Renderer::draw(int row, int col, Cell cell) {
  const Look l = look(cell);
  if (utf8_) {
    const wchar_t glyph[2] = {static_cast<wchar_t>(cp437_to_unicode(cell.ch)), 0};
    cchar_t cc;
    setcchar(&cc, glyph, l.attrs, l.pair, nullptr);
    mvwadd_wch(stdscr, row, col, &cc);
  } else {
    mvwaddch(stdscr, row, col, ascii_glyph(cell.ch) | l.attrs | static_cast<chtype>(COLOR_PAIR(l.pair)));
  }
}

static_assert(std::is_same_v<attr_t, unsigned>, "Look keeps curses attributes as unsigned");

namespace {
std::FILE* lent_to = nullptr;
int put_lent(int c) { return std::fputc(c, lent_to); }
}  // namespace

void Renderer::lend_colours(Cell cell) {
  set_term(curses_->screen);
  // Curses ends every frame in normal attributes. Text that another writer puts on the
  // terminal (the shell's banner, the shell) continues in the colours under the cursor, as
  // it does on the PC's screen; curses keeps track of what it was left in.
  const Look l = look(cell);
  lent_to = curses_->out;
  vid_puts(l.attrs, l.pair, nullptr, put_lent);
  std::fflush(curses_->out);
}

void Renderer::show_cursor(bool visible) {
  const int want = visible ? 1 : 0;
  if (cursor_ == want) return;
  // curses skips a change to the state it believes in, which another program may have
  // changed behind its back.
  if (cursor_ < 0) curs_set(1 - want);
  curs_set(want);
  cursor_ = want;
}

void Renderer::paint(const Video& video, int first_row) {
  set_term(curses_->screen);
  const std::size_t cells = static_cast<std::size_t>(video.rows()) * video.cols();
  if (shown_.size() != cells || shown_cols_ != video.cols()) {
    shown_.assign(cells, Cell{});
    shown_cols_ = video.cols();
    stale_ = true;
  }
  // shown_ is by terminal row: a change of first row redraws only the cells that differ.
  const int rows = std::min(video.rows() - first_row, LINES);
  const int cols = std::min(video.cols(), COLS);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const Cell cell = video.at(first_row + r, c);
      Cell& shown = shown_[static_cast<std::size_t>(r) * video.cols() + c];
      if (stale_ || cell != shown) {
        draw(r, c, cell);
        shown = cell;
      }
    }
  }
  stale_ = false;

  const int row = video.cursor_row() - first_row;
  const int col = video.cursor_col();
  const bool visible = !video.cursor_shape().hidden() && row >= 0 && row < rows && col >= 0 && col < cols;
  // Hidden, it stays wherever the drawing left it; no bytes go to placing it.
  leaveok(stdscr, visible ? FALSE : TRUE);
  if (visible) wmove(stdscr, row, col);
  if (!visible) show_cursor(false);
  wnoutrefresh(stdscr);
  doupdate();
  if (visible) show_cursor(true);
}

void Renderer::notice(const std::vector<std::string>& lines) {
  set_term(curses_->screen);
  werase(stdscr);
  for (int r = 0; r < std::min(static_cast<int>(lines.size()), LINES); ++r)
    mvwaddnstr(stdscr, r, 0, lines[r].data(), std::min(static_cast<int>(lines[r].size()), COLS));
  leaveok(stdscr, TRUE);
  show_cursor(false);
  wnoutrefresh(stdscr);
  doupdate();
  stale_ = true;
}

void Renderer::repaint_all() {
  set_term(curses_->screen);
  // Curses believes the terminal is in normal attributes and pair 0's colours, as it left
  // it; whatever ran meanwhile may have left others (bold, blink) that curses would never
  // switch off. The belief is made true before the repaint. (Curses has nothing of its own
  // waiting to go out between frames.)
  std::string reset = capability("sgr0");
  if (colour()) {
    reset += without_padding(tiparm(tigetstr("setaf"), COLOR_WHITE));
    reset += without_padding(tiparm(tigetstr("setab"), COLOR_BLACK));
  }
  std::fwrite(reset.data(), 1, reset.size(), curses_->out);
  std::fflush(curses_->out);
  clearok(curscr, TRUE);
  stale_ = true;
  cursor_ = -1;
}

void Renderer::shell_mode() {
  set_term(curses_->screen);
  reset_shell_mode();
}

void Renderer::program_mode() {
  set_term(curses_->screen);
  reset_prog_mode();
  repaint_all();
}

bool Renderer::gives_picture_back() const {
  set_term(curses_->screen);
  return !capability("smcup").empty() && !capability("rmcup").empty();
}

std::string Renderer::end_string() const {
  set_term(curses_->screen);
  return gives_picture_back() ? std::string() : capability("clear");
}

std::string Renderer::leave_string() const {
  set_term(curses_->screen);
  return capability("sgr0") + capability("cnorm") + capability("rmcup") + end_string();
}

std::string Renderer::enter_string() const {
  set_term(curses_->screen);
  return capability("smcup");
}

}  // namespace zok
