/*
 * Turns a submenu's table into a running menu: inside the submenu's frame it opens the menu, adds
 * each item with an action made from its variant, closes the definition and runs it.
 */
#include "commands/submenu.h"

#include "commands/number_prompt.h"
#include "screen/menu.h"
#include "screen/submenu_frame.h"

namespace zok {

namespace {
// The action keeps a pointer into the item, not a copy, so the table must outlive the menu; the
// static tables do.
Action action_of(Panel& p, const SubmenuItem& item) {
  if (const auto* command = std::get_if<Command>(&item.does)) {
    return [&p, command] { send_command(p, command->bytes, command->chirp); };
  }
  if (const auto* prompt = std::get_if<Prompt>(&item.does)) {
    return [&p, prompt] { number_prompt(p, prompt->left, prompt->right, prompt->text, prompt->before, prompt->after); };
  }
  // Left for NotSelectable: an empty action, matching the flag run_submenu gives such an item.
  return {};
}
}  // namespace

void run_submenu(Panel& p, const PrinterMenu& printer_menu) {
  const Submenu& menu = printer_menu.frame;
  constexpr int style = border::double_across_single_down;
  constexpr std::uint8_t window_attr = colour::yellow_on_blue;  // the border too
  constexpr std::uint8_t normal_attr = colour::light_magenta_on_blue;
  constexpr std::uint8_t hot_attr = colour::white_on_blue;
  constexpr std::uint8_t bar_attr = colour::white_on_red;

  submenu_frame(p, menu.title, [&] {
    menu_begin(p, menu.top, menu.left, menu.bottom, menu.right, style, window_attr, window_attr, menu_shadow_hook);
    // Items go in between menu_begin and menu_end, and menu_run comes last, as in the main menu.
    for (const SubmenuItem& item : printer_menu.items) {
      const int flags = std::holds_alternative<NotSelectable>(item.does) ? item_not_selectable : item_selectable;
      menu_item(p, item.row, item.col, item.label, item.hot_key, item.tag, flags, action_of(p, item));
    }
    menu_end(p, menu.initial_tag, menu.layout, normal_attr, hot_attr, menu.nosel_attr, bar_attr);
    menu_run(p);
  });
}

}  // namespace zok
