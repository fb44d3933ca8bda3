#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

#include "commands/command.h"
#include "screen/panel.h"

namespace zok {

// What choosing a submenu item does: send a fixed command, ask for a number to send, or
// nothing at all for an item that cannot be chosen.
struct Command {
  Bytes bytes;
  bool chirp = true;
};
struct Prompt {
  int left, right;  // the prompt window's columns
  std::string_view text;
  Bytes before, after;  // around the number's byte
};
struct NotSelectable {};

struct SubmenuItem {
  // The item's name on the command line (zokprint --send); empty for an item that cannot be
  // chosen. Names stay as they are once given, since scripts use them.
  std::string_view name;
  int row, col;  // inside the menu window's border
  std::string_view label;
  char hot_key;
  int tag;
  std::variant<Command, Prompt, NotSelectable> does;
};

// The values in which the five submenus differ.
struct Submenu {
  std::string_view title;
  int top, left, bottom, right;  // the menu window, border included
  int layout;
  int initial_tag;
  std::uint8_t nosel_attr;
};

// The two-column submenus also set the layout's bit 4, which has no behaviour of its own.
inline constexpr int layout_two_columns = 7;

// Whose codes a menu sends: the Epson FX's, or the IBM Proprinter's, which reads some of the
// same bytes as other commands.
enum class CodeSet { epson, ibm };

// A submenu and its items, in definition order.
struct PrinterMenu {
  Submenu frame;
  std::span<const SubmenuItem> items;
  CodeSet codes = CodeSet::epson;
};

// Opens the submenu frame with the title, runs the menu of the items until Esc, and closes
// the frame again.
void run_submenu(Panel& p, const PrinterMenu& menu);

}  // namespace zok
