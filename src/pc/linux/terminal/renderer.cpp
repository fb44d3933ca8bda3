#include "pc/linux/terminal/renderer.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <type_traits>

#include "pc/cp437.h"
#include "pc/linux/sys/trace.h"
#include "pc/linux/sys/write_all.h"
#include "pc/linux/terminal/shown_setting.h"

namespace zok {

namespace {

// The PC's colour numbers (blue 1, red 4) in the terminal's ANSI order (red 1, blue 4).
constexpr std::int8_t ansi_of_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// The PC's sixteen colours as the VGA shows them, by the PC's numbers: red, green and blue of
// 0x00, 0xAA, 0x55 (bright) and 0xFF, brown with its green halved.
constexpr std::int32_t vga_rgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
// ... and the nearest of them among the 256 colours beyond the first 16, which palettes
// leave as they are: the 6x6x6 cube (levels 0, 95, 135, 175, 215, 255) and the greys.
constexpr std::int32_t vga_of_256[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
// A colour by value, red, green and blue from the one parameter, in the form every terminal
// with direct colour reads (a direct-colour entry's own colon form is read by fewer, and
// gives its values below 8 as the terminal's own colours: black among them).
constexpr const char* direct_setaf = "\033[38;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;%p1%{255}%&%dm";
constexpr const char* direct_setab = "\033[48;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;%p1%{255}%&%dm";

// Without a UTF-8 locale the terminal shows only ASCII and its line-drawing set: the
// box-drawing glyphs, double lines included, become that set's single lines (given by their
// VT100 letters, from 0xB3 on); every other glyph becomes the nearest ASCII.
constexpr char acs_lines[] = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";
constexpr std::uint8_t first_line = 0xB3;
constexpr std::uint8_t last_line = 0xDA;
static_assert(sizeof(acs_lines) - 1 == last_line - first_line + 1);

// (The box-drawing codes among them never get this far: their rows show them for reading.)
constexpr char ascii_low[] = " oo*****#o#oodd*><|!PS_|^v><L-^v";  // 0x00-0x1F
constexpr char ascii_high[] =                                     // 0x7F-0xFF
    "^"
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"
    "aiounNao?--%%!<>###|++++++|+++++"
    "++++-++++++++=+++++++++++++#####"
    "aBGpSsutFOOd8fen=+><()/~o..vn2# ";
static_assert(sizeof(ascii_low) - 1 == 0x20 && sizeof(ascii_high) - 1 == 0x81);

// A line glyph on a terminal without a line-drawing set, or without that line in it.
char ascii_line(char vt100) { return vt100 == 'x' ? '|' : vt100 == 'q' ? '-' : '+'; }

char ascii_glyph(std::uint8_t code) {
  if (code < 0x20) return ascii_low[code];
  if (code < 0x7F) return static_cast<char>(code);
  return ascii_high[code - 0x7F];
}

// The terminal's line-drawing set: for each VT100 letter, the byte that shows it, or 0.
std::array<char, 128> line_set_of(const Terminfo& t) {
  std::array<char, 128> set{};
  if (t.smacs.empty()) return set;
  for (std::size_t i = 0; i + 1 < t.acsc.size(); i += 2) {
    const auto letter = static_cast<unsigned char>(t.acsc[i]);
    if (letter < set.size()) set[letter] = t.acsc[i + 1];
  }
  return set;
}

// The terminal's size as it tells it, else as its type says, else 24 by 80.
struct Size {
  int rows;
  int cols;
};
Size terminal_size(int fd, const Terminfo& t) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) return {ws.ws_row, ws.ws_col};
  return {t.height > 0 ? t.height : 24, t.width > 0 ? t.width : 80};
}

// Each code's glyph: its Unicode character in a UTF-8 locale, else a line of the terminal's
// line-drawing set (or ASCII in its place) or the nearest ASCII.
std::array<Shown, 256> glyphs_of(bool utf8, const std::array<char, 128>& line_set) {
  std::array<Shown, 256> glyphs{};
  for (int code = 0; code < 256; ++code) {
    Shown& g = glyphs[static_cast<std::size_t>(code)];
    if (utf8) {
      g.ch = cp437_to_unicode(static_cast<std::uint8_t>(code));
    } else if (code >= first_line && code <= last_line) {
      const char letter = acs_lines[code - first_line];
      const char shown = line_set[static_cast<unsigned char>(letter)];
      g.ch = static_cast<unsigned char>(shown ? shown : ascii_line(letter));
      g.line = shown != 0;
    } else {
      g.ch = static_cast<unsigned char>(ascii_glyph(static_cast<std::uint8_t>(code)));
    }
  }
  return glyphs;
}

static_assert(sizeof(Cell) == 2 && std::has_unique_object_representations_v<Cell>);

constexpr std::uint8_t blink_bit = 0x80;
constexpr std::uint8_t intensity_bit = 0x08;

}  // namespace

std::unique_ptr<Renderer> Renderer::open(std::FILE* out, const char* term, bool want_colour, bool direct_colour,
                                         Repeats repeats, std::string& error) {
  std::optional<Terminfo> ti = Terminfo::load(term, error);
  if (!ti) return nullptr;
  if (ti->cup.empty()) {
    // A terminal that cannot place its cursor (dumb, an editor's shell buffer) could only
    // write every frame as a stream of text.
    error = "the terminal type \"" + shown_setting(term) + "\" cannot place the cursor";
    return nullptr;
  }
  const Colours colours = want_colour ? choose_colours(*ti, direct_colour) : Colours::none;
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  const int fd = fileno(out);
  const Size size = terminal_size(fd, *ti);
  const std::array<char, 128> line_set = line_set_of(*ti);
  std::unique_ptr<Renderer> r(new Renderer(fd, FrameWriter(std::move(*ti), utf8, repeats), colours, utf8));
  r->writer_.resize(size.rows, size.cols);
  // The line-drawing set is reached by shifting where the terminal says so first.
  r->out_ = r->enter_string();
  r->glyphs_ = glyphs_of(utf8, line_set);
  r->take_modes();
  return r;
}

Renderer::Colours Renderer::choose_colours(Terminfo& ti, bool direct_colour) {
  if (ti.setaf.empty() || ti.setab.empty()) return Colours::none;
  if (ti.colors >= 1 << 24 || (direct_colour && ti.colors >= 8)) {
    ti.setaf = direct_setaf;
    ti.setab = direct_setab;
    return Colours::direct;
  }
  if (ti.colors >= 256) return Colours::palette;
  if (ti.colors >= 16 && ti.pairs > 128) return Colours::sixteen;
  if (ti.colors >= 8 && ti.pairs >= 64) return Colours::eight;
  return Colours::none;
}

// The program reads the keys itself, a byte as it comes, without echo; Ctrl-C and Ctrl-Z
// keep their meaning, and a key's signal does not throw away output. Ctrl-S and Ctrl-Q are
// keys of the panel (which ignores them), not flow control: a stray Ctrl-S would freeze
// the screen, and the panel would look hung. CR comes as typed (Enter), and a line feed
// written moves down only.
void Renderer::take_modes() {
  if (::tcgetattr(fd_, &shell_modes_) != 0) return;
  has_modes_ = true;
  termios& m = program_modes_;
  m = shell_modes_;
  m.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
  m.c_lflag |= ISIG | NOFLSH;
  m.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
  m.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  m.c_cc[VMIN] = 1;
  m.c_cc[VTIME] = 0;
  ::tcsetattr(fd_, TCSADRAIN, &m);
}

Renderer::Renderer(int fd, FrameWriter writer, Colours colours, bool utf8)
    : fd_(fd), writer_(std::move(writer)), colour_(colours), utf8_(utf8) {}

Renderer::~Renderer() {
  if (started_) {
    out_ = leave_string();
    flush();
  }
  if (has_modes_) ::tcsetattr(fd_, TCSADRAIN, &shell_modes_);
}

void Renderer::resize(int rows, int cols) {
  if (rows == this->rows() && cols == this->cols()) return;
  writer_.resize(rows, cols);
  writer_.forget();
  source_ = Source{};
}

Shown Renderer::shown(Cell cell) const {
  Shown s = glyphs_[cell.ch];
  Look& look = s.look;
  const int fg = cell.attr & 0x0F;
  const int bg = (cell.attr >> 4) & 0x07;
  switch (colour_) {
    case Colours::direct:
      look.fg = vga_rgb[fg];
      look.bg = vga_rgb[bg];
      break;
    case Colours::palette:
      look.fg = vga_of_256[fg];
      look.bg = vga_of_256[bg];
      break;
    case Colours::sixteen:
      look.fg = static_cast<std::int8_t>(ansi_of_pc[fg & 7] + (fg & intensity_bit ? 8 : 0));
      look.bg = ansi_of_pc[bg];
      break;
    case Colours::eight:
      // Bright foregrounds are bold.
      look.fg = ansi_of_pc[fg & 7];
      look.bg = ansi_of_pc[bg];
      look.bold = (fg & intensity_bit) != 0;
      break;
    case Colours::none:
      // A monochrome adapter shows a lit background as reverse video.
      look.reverse = bg != 0;
      look.bold = (fg & intensity_bit) != 0;
      break;
  }
  look.blink = (cell.attr & blink_bit) != 0;
  return s;
}

void Renderer::flush() {
  if (out_.empty()) return;
  trace("to terminal", out_);
  write_all(fd_, out_);
  written_ += out_.size();
  out_.clear();
  started_ = true;
}

bool Renderer::paint(const Video& video, int first_row, std::size_t most) {
  const int rows = writer_.rows();
  const int cols = writer_.cols();
  const int shown_rows = std::max(0, std::min(video.rows() - first_row, rows));
  const int shown_cols = std::min(video.cols(), cols);
  // Only the cells that changed since the last frame are looked up again: most frames change
  // a few, or none. In a larger window the PC's screen stands in the middle, and the rest is
  // the PC's black, as a monitor's border.
  const Source source{first_row, shown_rows, shown_cols, corner_ ? 0 : (rows - shown_rows) / 2,
                      corner_ ? 0 : (cols - shown_cols) / 2};
  bool changed = false;
  if (source != source_) {
    source_ = source;
    writer_.place(source.top, source.left, shown_rows, shown_cols, writer_.strip_unseen(shown(Cell{' ', 0x00})).look);
    want_.assign(static_cast<std::size_t>(shown_rows) * shown_cols, Shown{});
    painted_.assign(static_cast<std::size_t>(shown_rows) * shown_cols, Cell{});
    for (int r = 0; r < shown_rows; ++r)
      for (int c = 0; c < shown_cols; ++c) {
        const Cell cell = video.at(first_row + r, c);
        const std::size_t i = static_cast<std::size_t>(r) * shown_cols + c;
        painted_[i] = cell;
        want_[i] = writer_.strip_unseen(shown(cell));
      }
    changed = true;
  } else {
    const std::span<const Cell> cells = video.cells();
    for (int r = 0; r < shown_rows; ++r) {
      const auto row = cells.subspan(static_cast<std::size_t>(first_row + r) * video.cols(), shown_cols);
      const auto was = std::span(painted_).subspan(static_cast<std::size_t>(r) * shown_cols, shown_cols);
      // A cell is its two bytes: a row compares at once.
      if (std::memcmp(row.data(), was.data(), row.size_bytes()) == 0) continue;
      for (int c = 0; c < shown_cols; ++c) {
        if (row[c] == was[c]) continue;
        was[c] = row[c];
        want_[static_cast<std::size_t>(r) * shown_cols + c] = writer_.strip_unseen(shown(row[c]));
      }
      changed = true;
    }
  }
  const int row = video.cursor_row() - first_row;
  const int col = video.cursor_col();
  const bool visible = !video.cursor_shape().hidden() && row >= 0 && row < shown_rows && col >= 0 && col < shown_cols;
  CursorPlace cursor{visible, row, col};
  if (visible) {
    // What the terminal can show of the look, a blank's foreground included.
    Shown under = shown(video.at(first_row + row, col));
    under.ch = U'x';
    cursor.look = writer_.strip_unseen(under).look;
  }
  if (!changed && writer_.current(cursor)) return true;
  const bool whole = writer_.frame(want_, cursor, out_, most);
  flush();
  return whole;
}

void Renderer::notice(const std::vector<std::string>& lines) {
  writer_.notice(lines, out_);
  flush();
}

void Renderer::repaint_all() { writer_.forget(); }

void Renderer::lend_colours(Cell cell) {
  // Text that another writer puts on the terminal (the shell's banner, the shell) continues
  // in the colours under the cursor, as it does on the PC's screen.
  writer_.lend(shown(cell).look, out_);
  flush();
}

void Renderer::shell_mode() {
  if (has_modes_) ::tcsetattr(fd_, TCSADRAIN, &shell_modes_);
}

void Renderer::program_mode() {
  if (has_modes_) ::tcsetattr(fd_, TCSADRAIN, &program_modes_);
  corner_ = false;
  repaint_all();
}

bool Renderer::gives_picture_back() const {
  return !writer_.terminfo().smcup.empty() && !writer_.terminfo().rmcup.empty();
}

std::string Renderer::end_string() const { return gives_picture_back() ? std::string() : writer_.terminfo().clear; }

std::string Renderer::leave_string() const {
  const Terminfo& t = writer_.terminfo();
  return t.sgr0 + t.cnorm + t.rmcup + end_string();
}

// The line-drawing set is announced again: GNU screen sets it back when its alternate screen
// is left.
std::string Renderer::enter_string() const {
  const Terminfo& t = writer_.terminfo();
  return utf8_ ? t.smcup : t.smcup + t.enacs;
}

}  // namespace zok
