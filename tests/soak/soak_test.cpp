// The whole program under a long seeded stream of random keys, with random printer statuses
// and, in half of the runs, randomly failing allocations. The checks run as the program goes:
// the window stack under every running menu stays as that menu found it, the printer gets
// only whole commands and only after a ready status, the main menu always waits on the main
// screen, and Esc from the main menu gives back the start screen cell for cell.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_screen.h"
#include "command_sequences.h"
#include "pc/keys.h"
#include "pc/sim/sim_pc.h"
#include "screen/cursor.h"
#include "screen/window.h"
#include "support/screen_fixture.h"

namespace zok::test {
namespace {

using Kind = SimPc::Event::Kind;

// Raised by a check so that the run stops where the fault showed.
struct SoakFailure {
  std::string what;
};

struct Rect {
  int top, left, bottom, right;
};
// The windows that menus wait in: the main menu's, then the five submenus'.
constexpr Rect menu_rects[] = {{8, 30, 21, 50},  {12, 28, 20, 52}, {12, 17, 21, 63},
                               {11, 28, 22, 52}, {11, 10, 22, 70}, {12, 19, 21, 61}};

bool is_menu_window(const Window& w) {
  return w.style == 3 && std::ranges::any_of(menu_rects, [&](const Rect& r) {
           return w.top == r.top && w.left == r.left && w.bottom == r.bottom && w.right == r.right;
         });
}

// Every hot key of every menu, as capitals; the run types them in either case.
constexpr std::string_view hot_keys = "ABCDEFGHIKLMNOPRSTUVWY12367 ";
// What a prompt's line is made of, besides digits.
constexpr std::string_view number_chars = "0123456789+- ";
constexpr std::uint16_t menu_keys[] = {key::up, key::down, key::left, key::right, key::home, key::end};
constexpr std::uint16_t idle_keys[] = {key::tab, key::shift_tab, key::pgup, key::pgdn, key::ins,       key::del,
                                       key::f1,  0x4400,         key::f11,  key::f12,  key::ctrl_break};

// How one run goes: its keys, how often the printer is not ready, how often memory runs out.
struct Settings {
  std::uint64_t seed;
  int keys;  // random keys before the run is wound up with Esc and Enter
  int not_ready_percent;
  int mem_fail_per_mille;  // 0: every allocation succeeds and the screens are compared
  int rows;
  bool colour;
};

Settings settings_for(std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  constexpr int not_ready[] = {0, 5, 30};
  constexpr int mem_fail[] = {0, 0, 0, 10, 50, 200};
  constexpr int rows[] = {25, 25, 25, 50};
  return {
      seed,          static_cast<int>(50 + rng() % 1500), not_ready[rng() % 3], mem_fail[rng() % 6], rows[rng() % 4],
      rng() % 5 != 0};
}

// One run of the whole program, started the way run_program starts it but on a Panel of our
// own, so that the window stack can be watched at every key the program waits for.
class SoakRun {
 public:
  explicit SoakRun(const Settings& s) : s_(s), rng_(s.seed), pc_(s.rows, 80, s.colour), p_(pc_) {}

  // Runs the program to its end; returns the number of keys it read.
  int run() {
    fill_pattern(pc_.video());
    pc_.video().set_cursor(static_cast<int>(rng_() % 25), static_cast<int>(rng_() % 80));
    constexpr CursorShape shapes[] = {{6, 7}, {0, 7}, {0x20, 7}};
    pc_.video().set_cursor_shape(shapes[rng_() % 3]);
    const Snapshot start = snapshot(pc_.video());
    Snapshot end = start;
    if (start.shape_start & 0x30) {  // a hidden cursor comes back visible
      end.shape_start = 6;
      end.shape_end = 7;
    }

    pc_.status = next_status();
    if (s_.mem_fail_per_mille > 0) {
      pc_.mem_fails = [this](std::size_t) { return static_cast<int>(rng_() % 1000) < s_.mem_fail_per_mille; };
    }
    pc_.on_event = [this](const SimPc::Event& e) { watch_printer(e); };
    pc_.on_key_wait = [this] {
      watch_windows();
      pc_.key(next_key());
    };

    screen_init(p_);
    int row = 0;
    int col = 0;
    cursor_get(p_, row, col);
    const auto start_screen = screen_save(p_);
    if (!start_screen) {
      expect(snapshot(pc_.video()) == start, "a failed start copy changed the screen");
      return keys_;
    }
    cursor_hide(p_);
    main_backdrop(p_);
    main_title(p_);
    main_menu(p_);
    if (!model_.empty()) {
      model_.back().below.pop_back();
      expect(handles() == model_.back().below, "leaving the main menu closed more than its own window");
    }
    win_close_all(p_);
    cursor_set(p_, row, col);
    cursor_show(p_);
    flush_send();
    if (s_.mem_fail_per_mille == 0 && snapshot(pc_.video()) != end)
      fail("after Esc the screen is not the start screen:\n" + dump());
    return keys_;
  }

 private:
  // A menu seen waiting: its window and the stack from the bottom up to it, as it first waited.
  struct RunningMenu {
    int handle;
    std::vector<int> below;  // handles, its own last
  };

  [[noreturn]] static void fail(const std::string& what) { throw SoakFailure{what}; }
  static void expect(bool ok, const char* what) {
    if (!ok) fail(what);
  }

  std::vector<int> handles() const {
    std::vector<int> h;
    for (const Window& w : p_.windows) h.push_back(w.handle);
    return h;
  }

  std::string dump() { return screen_text(pc_.video(), 0, pc_.video().rows() - 1); }

  void watch_windows() {
    const std::vector<int> stack = handles();
    auto open = [&](int handle) { return std::ranges::find(stack, handle) != stack.end(); };
    bool resumed = false;
    while (!model_.empty() && !open(model_.back().handle)) {
      model_.pop_back();
      resumed = true;
    }
    for (const RunningMenu& m : model_) {
      expect(stack.size() >= m.below.size() && std::equal(m.below.begin(), m.below.end(), stack.begin()),
             "a window under a running menu was closed");
    }
    if (resumed) {
      // Keys are read only while the main menu runs, and a menu that ended hands back to the
      // one beneath with nothing left above it.
      expect(!model_.empty(), "the main menu's window was closed under it");
      expect(stack == model_.back().below, "a submenu left windows behind, or closed one too many");
    }
    if (!p_.windows.empty() && is_menu_window(p_.windows.back()) &&
        (model_.empty() || model_.back().handle != stack.back())) {
      model_.push_back({stack.back(), stack});
    }
    if (!model_.empty() && stack.back() == model_.front().handle && s_.mem_fail_per_mille == 0) check_main_screen();
  }

  // The main screen as it first waited, with the bar on any one selectable item.
  void check_main_screen() {
    const Video& v = pc_.video();
    if (!main_screen_) {
      main_screen_ = v;
      return;
    }
    constexpr int first_row = 10;
    constexpr int last_row = 19;
    constexpr int left = 33;
    constexpr int not_selectable[] = {13, 17, 18};
    const std::uint8_t bar = main_screen_->at(first_row, left).attr;
    int bars = 0;
    for (int row = 0; row < v.rows(); ++row) {
      const bool item_row = row >= first_row && row <= last_row;
      const bool is_bar = item_row && v.at(row, left).attr == bar;
      if (is_bar) {
        ++bars;
        expect(std::ranges::find(not_selectable, row) == std::end(not_selectable),
               "the bar is on an item that cannot be chosen");
      }
      for (int col = 0; col < v.cols(); ++col) {
        Cell want = main_screen_->at(row, col);
        const int width = row == last_row ? 13 : 14;  // "oSshell" is one shorter than the others
        const bool in_label = item_row && col >= left && col < left + width;
        if (in_label && is_bar) want.attr = bar;
        // The first item, drawn as the bar when the main screen was taken, in its normal look.
        if (in_label && !is_bar && row == first_row) want.attr = screen_attr(p_, col == left + 3 ? 0x1F : 0x1D);
        if (v.at(row, col) != want) {
          fail("the main menu waits on a screen that is not the main screen: at row " + std::to_string(row) +
               ", column " + std::to_string(col) + " attribute " + std::to_string(v.at(row, col).attr) + " where " +
               std::to_string(want.attr) + " belongs\n" + dump());
        }
      }
    }
    if (bars != 1) fail("the main menu shows " + std::to_string(bars) + " bars");
    // The shell leaves the cursor where it ended, but always hidden.
    expect(v.cursor_shape().hidden(), "the cursor shows on the main screen");
  }

  void watch_printer(const SimPc::Event& e) {
    if (e.kind == Kind::printer_status) {
      ready_ = e.value == 0x90;
      pc_.status = next_status();
      return;
    }
    if (e.kind != Kind::printer_send) {
      flush_send();
      return;
    }
    if (command_.empty()) {
      // Every command reads the status until it is ready, once for the whole command.
      expect(ready_, "a command went out without a ready status read before it");
      ready_ = false;
    }
    command_.push_back(static_cast<std::uint8_t>(e.value));
  }

  void flush_send() {
    if (command_.empty()) return;
    if (!is_command(command_)) {
      std::string bytes;
      for (std::uint8_t b : command_) bytes += " " + std::to_string(b);
      fail("the printer got" + bytes + ", which is no whole command");
    }
    command_.clear();
  }

  std::uint8_t next_status() {
    if (static_cast<int>(rng_() % 100) >= s_.not_ready_percent) return 0x90;
    return static_cast<std::uint8_t>(rng_());
  }

  std::uint16_t next_key() {
    ++keys_;
    if (keys_ > s_.keys) {
      // Winding up: Esc leaves every menu, Enter every prompt; two Esc in a row, so that an
      // Enter in the main menu does not open the submenu just left.
      expect(keys_ <= s_.keys + 200, "the program does not end on Esc and Enter");
      return (keys_ - s_.keys) % 3 ? key::esc : key::enter;
    }
    if (!paste_.empty()) {
      const char ch = paste_.back();
      paste_.pop_back();
      return key::for_char(static_cast<std::uint8_t>(ch));
    }
    auto pick = [&](std::string_view chars) { return static_cast<std::uint8_t>(chars[rng_() % chars.size()]); };
    const int roll = static_cast<int>(rng_() % 1000);
    if (roll < 300) {
      std::uint8_t ch = pick(hot_keys);
      if (ch >= 'A' && ch <= 'Z' && rng_() % 2) ch = static_cast<std::uint8_t>(ch - 'A' + 'a');
      return key::for_char(ch);
    }
    if (roll < 450) return key::for_char(pick(number_chars));
    if (roll < 550) return key::enter;
    if (roll < 590) return key::esc;
    if (roll < 630) return key::backspace;
    if (roll < 830) return menu_keys[rng_() % std::size(menu_keys)];
    if (roll < 900) return idle_keys[rng_() % std::size(idle_keys)];
    if (roll < 950) return key::for_char(static_cast<std::uint8_t>(rng_()));
    if (roll < 998) return static_cast<std::uint16_t>(rng_());
    // A paste longer than a prompt's line can hold.
    paste_.assign(170 + rng_() % 40, '7');
    for (char& ch : paste_) ch = static_cast<char>(pick(number_chars));
    return key::for_char('1');
  }

  Settings s_;
  std::mt19937_64 rng_;
  SimPc pc_;
  Panel p_;
  std::vector<RunningMenu> model_;
  std::optional<Video> main_screen_;
  std::vector<std::uint8_t> command_;
  bool ready_ = false;
  std::string paste_;
  int keys_ = 0;
};

// Runs one seed; a failure names the seed, which then belongs in kept_seeds below.
int run_seed(std::uint64_t seed) {
  const Settings s = settings_for(seed);
  SoakRun run(s);
  try {
    return run.run();
  } catch (const SoakFailure& f) {
    ADD_FAILURE() << "seed " << seed << " (" << s.keys << " keys, not ready " << s.not_ready_percent
                  << "%, allocations failing " << s.mem_fail_per_mille << "/1000, " << s.rows << " rows, "
                  << (s.colour ? "colour" : "monochrome") << "): " << f.what;
    return -1;
  }
}

// Seeds that failed once, with what they showed; they run on their own, so that they stay
// covered whatever range the long run covers.
struct KeptSeed {
  std::uint64_t seed;
  const char* showed;
};
constexpr KeptSeed kept_seeds[] = {
    {7, "Enter in the main menu while winding up reopens the submenu just left"},
    {20, "after the shell the hidden cursor stands where the shell left it"},
};

TEST(Soak, KeptSeeds) {
  for (const KeptSeed& kept : kept_seeds) {
    SCOPED_TRACE(kept.showed);
    EXPECT_GE(run_seed(kept.seed), 0);
  }
}

TEST(Soak, HundredThousandRandomKeysThroughTheWholeProgram) {
  int keys = 0;
  for (std::uint64_t seed = 1; keys < 100'000; ++seed) {
    const int read = run_seed(seed);
    if (read < 0) return;
    keys += read;
  }
}

}  // namespace
}  // namespace zok::test
