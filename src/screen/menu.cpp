/*
 * Builds a menu step by step in the panel, then shows it and handles its keys until Esc.
 * menu_begin starts p.building, menu_item adds to it, menu_end adds the common settings and moves
 * it to p.completed, and menu_run takes it from there, opens its window and hands it to a
 * RunningMenu. A choice takes effect through the item's action and not through a result: menu_run
 * returns -1 on every path.
 */
#include "screen/menu.h"

#include <algorithm>
#include <numeric>

#include "pc/keys.h"
#include "screen/window.h"

namespace zok {

void menu_begin(Panel& p, int top, int left, int bottom, int right, int style, std::uint8_t border_attr,
                std::uint8_t window_attr, void (*open_hook)(Panel&)) {
  // Replaces a menu that was begun but not ended.
  p.building = Menu{top, left, bottom, right, style, border_attr, window_attr, open_hook, {}};
}

void menu_item(Panel& p, int row, int col, std::string_view label, char hot_key, int tag, int flags, Action action) {
  // Without a menu_begin before it the item is dropped silently.
  if (p.building)
    p.building->items.push_back({row, col, label, static_cast<std::uint8_t>(hot_key), tag, flags, std::move(action)});
}

void menu_end(Panel& p, int initial_tag, int layout, std::uint8_t normal_attr, std::uint8_t hot_attr,
              std::uint8_t nosel_attr, std::uint8_t bar_attr) {
  if (!p.building) return;
  Menu& m = *p.building;
  m.initial_tag = initial_tag;
  m.layout = layout;
  m.normal_attr = normal_attr;
  m.hot_attr = hot_attr;
  m.nosel_attr = nosel_attr;
  m.bar_attr = bar_attr;
  p.completed = std::move(p.building);
  // A moved-from optional still holds a value, so without the reset later menu_item calls would
  // add to an emptied menu.
  p.building.reset();
}

void menu_shadow_hook(Panel& p) { win_shadow(p, colour::dark_grey_on_black); }

namespace {

std::uint8_t upper(std::uint8_t ch) { return ch >= 'a' && ch <= 'z' ? static_cast<std::uint8_t>(ch - 'a' + 'A') : ch; }

// A menu on the screen: its definition, its window and the two orders of its items.
class RunningMenu {
 public:
  // Both orders hold indexes into m_.items, which itself stays in the order of definition. Items
  // at (0,0), (1,0) and (0,20) give 0, 2, 1 in reading order and 0, 1, 2 in column order.
  RunningMenu(Panel& p, Menu m, int handle) : p_(p), m_(std::move(m)), handle_(handle) {
    reading_.resize(m_.items.size());
    std::iota(reading_.begin(), reading_.end(), 0);
    column_ = reading_;
    auto by = [this](auto key) { return [this, key](int a, int b) { return key(m_.items[a]) < key(m_.items[b]); }; };
    std::stable_sort(reading_.begin(), reading_.end(), by([](const MenuItem& i) { return std::pair(i.row, i.col); }));
    std::stable_sort(column_.begin(), column_.end(), by([](const MenuItem& i) { return std::pair(i.col, i.row); }));
  }

  int run() {
    for (int i = 0; i < static_cast<int>(m_.items.size()); ++i) draw(i, false);
    bar_ = first_selectable();
    // If several selectable items carry the initial tag, the last one gets the bar; if none does,
    // it stays on the first selectable item.
    for (int i = 0; i < static_cast<int>(m_.items.size()); ++i) {
      if (m_.items[i].tag == m_.initial_tag && selectable(i)) bar_ = i;
    }
    if (bar_ < 0) {  // a menu with nothing to choose: nothing to wait for
      win_close(p_);
      return -1;
    }
    // From here on bar_ is the index of a selectable item, so the searches for the first and last
    // one always find something.
    draw(bar_, true);
    // Until Esc.
    for (std::uint16_t code = p_.pc.key_wait(); code != key::esc; code = p_.pc.key_wait()) take_key(code);
    draw(bar_, false);
    // win_close is given no handle, so it is called only while this menu's window is the active
    // one.
    if (is_active()) win_close(p_);
    return -1;
  }

 private:
  // Acts on a key other than Esc.
  void take_key(std::uint16_t code) {
    const bool up_down = (m_.layout & layout_up_down) != 0;
    const bool left_right = (m_.layout & layout_left_right) != 0;
    switch (code) {
      case key::enter: choose(bar_); break;
      case key::home: move_to(first_selectable()); break;
      case key::end: move_to(last_selectable()); break;
      case key::up:
        if (up_down) move_to(step(column_, -1));
        break;
      case key::down:
        if (up_down) move_to(step(column_, +1));
        break;
      case key::left:
        if (left_right) move_to(step(reading_, -1));
        break;
      case key::right:
        if (left_right) move_to(step(reading_, +1));
        break;
      default:
        // Only the character byte is compared, so the scan code plays no part. A hit moves the bar
        // and chooses the item at once, without Enter.
        if (int hit = hot_key_match(static_cast<std::uint8_t>(code & 0xFF)); hit >= 0) {
          move_to(hit);
          choose(hit);
        }
        break;
    }
  }

  bool selectable(int i) const { return m_.items[i].flags != item_not_selectable; }

  bool is_active() { return p_.active() != nullptr && p_.active()->handle == handle_; }

  void draw(int i, bool as_bar) {
    const MenuItem& item = m_.items[i];
    // Found anew by handle at each draw, so no reference is kept while an action may change the
    // list. The window must still be in it.
    const Window& w =
        *std::find_if(p_.windows.begin(), p_.windows.end(), [&](const Window& x) { return x.handle == handle_; });
    const std::uint8_t normal = screen_attr(p_, m_.normal_attr);
    std::uint8_t bar = screen_attr(p_, m_.bar_attr);
    // The two groups of three colour bits change places while bits 7 and 3 stay: 0x07 becomes
    // 0x70, and 0x0F becomes 0x78.
    if (p_.monochrome) {
      // The monochrome bar is the normal look with its colours exchanged.
      const auto swapped = static_cast<std::uint8_t>((normal & 0x88) | (normal & 0x07) << 4 | (normal & 0x70) >> 4);
      bar = screen_attr(p_, swapped);
    }
    bool hot_shown = false;
    for (std::size_t c = 0; c < item.label.size(); ++c) {
      const auto ch = static_cast<std::uint8_t>(item.label[c]);
      std::uint8_t attr = normal;
      if (as_bar) {
        attr = bar;
      } else if (!selectable(i)) {
        attr = screen_attr(p_, m_.nosel_attr);
      } else if (!hot_shown && ch == item.hot_key) {
        attr = screen_attr(p_, m_.hot_attr);
        // Only the first match in the label is highlighted. The comparison is exact here, whereas
        // hot_key_match ignores case, so a hot key given in the other case works but is not shown.
        hot_shown = true;
      }
      p_.pc.video().put(w.top + w.border() + item.row, w.left + w.border() + item.col + static_cast<int>(c),
                        {ch, attr});
    }
  }

  int first_selectable() const {
    for (int i : reading_) {
      if (selectable(i)) return i;
    }
    return -1;
  }

  int last_selectable() const {
    for (auto it = reading_.rbegin(); it != reading_.rend(); ++it) {
      if (selectable(*it)) return *it;
    }
    return -1;
  }

  // The next selectable item after the bar in an order; past either end the bar wraps to
  // the first or the last item in reading order.
  int step(const std::vector<int>& order, int direction) const {
    // Both orders contain every item, so the bar is always found. The loop ends because each turn
    // moves one place towards an end, skipping items that cannot be selected.
    auto pos = static_cast<int>(std::find(order.begin(), order.end(), bar_) - order.begin());
    for (;;) {
      pos += direction;
      if (pos < 0) return last_selectable();
      if (pos >= static_cast<int>(order.size())) return first_selectable();
      if (selectable(order[pos])) return order[pos];
    }
  }

  int hot_key_match(std::uint8_t ch) const {
    // Keys without a character have 0 here, which would otherwise match an item defined with hot
    // key 0.
    if (ch == 0) return -1;
    int hit = -1;
    for (int i = 0; i < static_cast<int>(m_.items.size()); ++i) {
      // The search does not stop at a match, so of items sharing a hot key the last defined wins.
      if (selectable(i) && upper(m_.items[i].hot_key) == upper(ch)) hit = i;
    }
    return hit;
  }

  void move_to(int i) {
    if (i == bar_) return;
    // The old item is redrawn while bar_ still names it, then the new one gets the bar.
    draw(bar_, false);
    bar_ = i;
    draw(bar_, true);
  }

  void choose(int i) {
    draw(i, true);
    // The menu stays open afterwards and run() waits for the next key; an item without an action
    // just keeps the bar.
    if (m_.items[i].action) m_.items[i].action();
    // The menu window is the active one again, with the hardware cursor on its window cursor.
    if (is_active()) {
      const Window& w = *p_.active();
      p_.pc.video().set_cursor(w.top + w.border() + w.cursor_row, w.left + w.border() + w.cursor_col);
    }
  }

  Panel& p_;
  Menu m_;
  int handle_;
  std::vector<int> reading_;
  std::vector<int> column_;
  int bar_ = -1;
};

}  // namespace

int menu_run(Panel& p) {
  if (!p.completed) return -1;
  Menu m = std::move(*p.completed);
  // Cleared before the menu runs, so that an action can build and run another menu through the
  // same panel while this one lives on in m.
  p.completed.reset();
  const int handle = win_open(p, m.top, m.left, m.bottom, m.right, m.style, m.border_attr, m.window_attr);
  // The definition is used up even when the window could not be opened, so another try has to
  // build it again.
  if (handle == 0) return -1;
  // Runs with the window open but before any item is drawn.
  if (m.open_hook) m.open_hook(p);
  return RunningMenu(p, std::move(m), handle).run();
}

}  // namespace zok
