/*
 * Describes the printer submenus as constant tables and runs each through run_submenu. An item's
 * last member decides what choosing it does: a Command sends fixed bytes, a Prompt asks for a
 * number and sends it between two byte sequences, and NotSelectable only shows the label. The
 * tables are static, so pointers to their items stay valid in menu actions and for callers of
 * printer_menus. Both the panel and the command line draw on them, so a change to a row reaches
 * both.
 */
#include "commands/menus.h"

#include "screen/menu.h"

// Epson FX escape sequences, and in the IBM menu the IBM Proprinter's. A byte that the
// printer reads as a character is written as that character.
namespace zok {

namespace {
// Control codes get names here; letters, digits in quotes and small operands stand in the tables
// as they are. The difference matters: '1' is the byte 49, 1 is the byte 1.
constexpr std::uint8_t esc = 27;
constexpr std::uint8_t bel = 7;
constexpr std::uint8_t lf = 10;
constexpr std::uint8_t ff = 12;
constexpr std::uint8_t si = 15;
constexpr std::uint8_t dc2 = 18;

// The two prompts differ in their unit. For n/216 the answer 36 sends 27, '3', 36, which is 36/216
// or 1/6 inch; for n/72 the same spacing takes the answer 12.
const PrinterMenu& line_spacing_table() {
  // After the name come the row, the column, the label, the hot key, the tag and what the item
  // does. A Prompt gives the left and right columns of its window, its text, and the bytes before
  // and after the number.
  static constexpr SubmenuItem items[] = {
      {"spacing-1/8", 1, 2, "1/8   inch spacing ", '1', 11, Command{{esc, '0'}}},
      {"spacing-7/72", 2, 2, "7/72  inch spacing ", '7', 12, Command{{esc, '1'}}},
      {"spacing-1/6", 3, 2, "1/6   inch spacing ", '6', 13, Command{{esc, '2'}}},
      {"spacing-n/216", 4, 2, "n/216 inch spacing ", '2', 14,
       Prompt{15, 65, "  Enter a number between 0 - 255 : ", {esc, '3'}, {}}},
      {"spacing-n/72", 5, 2, "n/72  inch spacing ", 'n', 15,
       Prompt{16, 64, " Enter number between 0 - 85 : ", {esc, 'A'}, {}}},
  };
  // The frame holds the title, then top, left, bottom and right, the layout, the tag the bar
  // starts on and the colour of items that cannot be chosen. That colour is 0 here because every
  // item can be.
  static constexpr PrinterMenu menu{{"Line Spacing Menu", 12, 28, 20, 52, layout_up_down, 11, 0}, items};
  return menu;
}

// Roman and Sans serif first switch to letter quality with ESC x 1 and then pick the typeface with
// ESC k. That makes six bytes, all that Bytes can hold; a seventh in a constexpr table would not
// compile.
const PrinterMenu& printing_style_table() {
  // The case of a command letter counts: ESC W sets double width and ESC w double height, ESC P is
  // pica and ESC p proportional. On and off are separate items, since the menu keeps no record of
  // the printer's state.
  static constexpr SubmenuItem items[] = {
      {"lq", 0, 2, "LQ/NLQ            ", 'L', 24, Command{{esc, 'x', 1}}},
      {"roman", 1, 2, "roMan             ", 'M', 25, Command{{esc, 'x', 1, esc, 'k', 0}}},
      {"sans-serif", 2, 2, "Sans serif        ", 'S', 26, Command{{esc, 'x', 1, esc, 'k', 1}}},
      {"draft", 3, 2, "Draft             ", 'D', 27, Command{{esc, 'x', 0}}},
      {"pica", 4, 2, "Pica              ", 'P', 28, Command{{esc, 'P'}}},
      {"elite", 5, 2, "Elite             ", 'E', 29, Command{{esc, 'M'}}},
      {"italics-on", 6, 2, "Italics        On ", 'I', 36, Command{{esc, '4'}}},
      {"italics-off", 7, 2, "itAlics        Off", 'A', 37, Command{{esc, '5'}}},
      {"proportional-on", 0, 25, "pRoportional   On ", 'R', 30, Command{{esc, 'p', 1}}},
      {"proportional-off", 1, 25, "proporTional   Off", 'T', 31, Command{{esc, 'p', 0}}},
      {"condensed-on", 2, 25, "Condensed      On ", 'C', 32, Command{{si}}},
      {"condensed-off", 3, 25, "cOndensed      Off", 'O', 33, Command{{dc2}}},
      {"double-width-on", 4, 25, "double Width   On ", 'W', 34, Command{{esc, 'W', 1}}},
      {"double-width-off", 5, 25, "DoUble width   Off", 'U', 35, Command{{esc, 'W', 0}}},
      {"double-height-on", 6, 25, "double Height  On ", 'H', 76, Command{{esc, 'w', 1}}},
      {"double-height-off", 7, 25, "double heiGht  Off", 'G', 77, Command{{esc, 'w', 0}}},
  };
  // The bar starts on tag 27, Draft, not on the first row.
  static constexpr PrinterMenu menu{{"Printing Style Menu", 12, 17, 21, 63, layout_two_columns, 27, 0}, items};
  return menu;
}

const PrinterMenu& enhancement_table() {
  // Superscript and subscript share ESC S and differ in the operand, 0 or 1; a single ESC T ends
  // either, hence one Off item for both.
  static constexpr SubmenuItem items[] = {
      {"high-density", 0, 2, "High density       ", 'H', 78, Command{{esc, 'x', 2}}},
      {"emphasized-on", 1, 2, "Emphasized      On ", 'E', 38, Command{{esc, 'E'}}},
      {"emphasized-off", 2, 2, "eMphasized      Off", 'M', 39, Command{{esc, 'F'}}},
      {"double-strike-on", 3, 2, "Double Strike   On ", 'D', 40, Command{{esc, 'G'}}},
      {"double-strike-off", 4, 2, "dOuble Strike   Off", 'O', 41, Command{{esc, 'H'}}},
      {"superscript-on", 5, 2, "Superscript     On ", 'S', 42, Command{{esc, 'S', 0}}},
      {"subscript-on", 6, 2, "suBscript       On ", 'B', 43, Command{{esc, 'S', 1}}},
      {"script-off", 7, 2, "Sub/SuperscripT Off", 'T', 44, Command{{esc, 'T'}}},
      {"underline-on", 8, 2, "Underlining     On ", 'U', 45, Command{{esc, '-', 1}}},
      {"underline-off", 9, 2, "uNderlining     Off", 'N', 46, Command{{esc, '-', 0}}},
  };
  // Tag 38 starts the bar on Emphasized On, the second row; High density above it has tag 78, so
  // tags do not follow the rows here.
  static constexpr PrinterMenu menu{{"Printer Enhancement Menu", 11, 28, 22, 52, layout_up_down, 38, 0}, items};
  return menu;
}

// Both page lengths use ESC C, and a zero byte before the number turns lines into inches: 66 lines
// go out as 27, 'C', 66, and 11 inches as 27, 'C', 0, 11.
const PrinterMenu& odds_ends_table() {
  static constexpr SubmenuItem items[] = {
      {"half-speed-on", 1, 2, "Half speed        On ", 'H', 47, Command{{esc, 's', 1}}},
      {"half-speed-off", 2, 2, "half Speed        Off", 'S', 48, Command{{esc, 's', 0}}},
      {"immediate-on", 3, 2, "Immediate         On ", 'I', 49, Command{{esc, 'i', 1}}},
      {"immediate-off", 4, 2, "iMmediate         Off", 'M', 50, Command{{esc, 'i', 0}}},
      {"unidirectional-on", 5, 2, "Unidirectional    On ", 'U', 51, Command{{esc, 'U', 1}}},
      {"unidirectional-off", 6, 2, "uNidirectional    Off", 'N', 52, Command{{esc, 'U', 0}}},
      {"paper-out-sensor-on", 7, 2, "Paper-out sensor  On ", 'P', 53, Command{{esc, '9'}}},
      {"paper-out-sensor-off", 8, 2, "paper-Out sensor  Off", 'O', 54, Command{{esc, '8'}}},
      {"", 1, 30, "Auto Sheet Feed  On ", 'A', 55, NotSelectable{}},
      {"", 2, 30, "auTo sheet Feed  Off", 'T', 56, NotSelectable{}},
      // The one command without the chirp.
      {"beeper", 3, 30, "sound Beeper        ", 'B', 57, Command{{bel}, false}},
      {"form-feed", 4, 30, "Form feed           ", 'F', 58, Command{{ff}}},
      {"line-feed", 5, 30, "Line feed           ", 'L', 59, Command{{lf}}},
      {"page-length-lines", 6, 30, "sEt page length in lines ", 'E', 60,
       Prompt{15, 65, " Enter number between 1 - 127 : ", {esc, 'C'}, {}}},
      {"page-length-inches", 7, 30, "set paGe length in inches", 'G', 61,
       Prompt{15, 65, " Enter number between 1 - 22 : ", {esc, 'C', 0}, {}}},
      {"skip-perforation", 8, 30, "set sKip-over-perforation", 'K', 62,
       Prompt{15, 65, " Enter number between 1 - 127 : ", {esc, 'N'}, {}}},
      {"skip-perforation-off", 9, 15, "Cancel skip-over-perforation", 'C', 63, Command{{esc, 'O'}}},
  };
  // This is the one table with items that cannot be chosen, the two for sheet feed, so it needs a
  // real colour for them.
  static constexpr PrinterMenu menu{{"Odds & Ends Menu", 11, 10, 22, 70, layout_two_columns, 47, colour::cyan_on_blue},
                                    items};
  return menu;
}

// The same bytes can mean something else in this set: ESC 4 sets the top of form here but turns
// italics on in the printing style table, and ESC 5 takes an operand here but none there.
const PrinterMenu& ibm_codes_table() {
  // For n/72 the answer 12 sends 27, 'A', 12, 27, '2', which gives 12/72 or 1/6 inch.
  static constexpr SubmenuItem items[] = {
      {"ibm-draft", 1, 2, "Draft             ", 'D', 64, Command{{esc, 'I', 0}}},
      {"ibm-elite", 2, 2, "Elite             ", 'E', 65, Command{{esc, ':'}}},
      {"ibm-pica", 3, 2, "Pica              ", 'P', 66, Command{{dc2}}},
      {"ibm-nlq", 4, 2, "NLQ               ", 'N', 67, Command{{esc, 'I', 2}}},
      {"ibm-top-of-form", 5, 2, "set Top of form   ", 'T', 68, Command{{esc, '4'}}},
      {"ibm-line-feed-n/216", 6, 2, "n/216 line feed   ", '2', 69,
       Prompt{15, 65, " Enter number between 0 - 255 : ", {esc, 'J'}, {}}},
      {"ibm-spacing-1/6", 1, 21, "1/6   line spacing", '1', 70, Command{{esc, '2'}}},
      // ESC A only stores the spacing; ESC 2 puts it into effect.
      {"ibm-spacing-n/72", 2, 21, "n/72  line spacing", '7', 71,
       Prompt{16, 64, " Enter number between 0 - 85 : ", {esc, 'A'}, {esc, '2'}}},
      {"ibm-autoline-feed-on", 3, 21, "Autoline feed  On ", 'A', 72, Command{{esc, '5', 1}}},
      {"ibm-autoline-feed-off", 4, 21, "aUtoline feed  Off", 'U', 73, Command{{esc, '5', 0}}},
      {"ibm-overscore-on", 5, 21, "Overscore      On ", 'O', 74, Command{{esc, '_', 1}}},
      {"ibm-overscore-off", 6, 21, "oVerscore      Off", 'V', 75, Command{{esc, '_', 0}}},
  };
  // The code set is named only here; the other tables leave it at its default.
  static constexpr PrinterMenu menu{
      {"Special IBM Codes Menu", 12, 19, 21, 61, layout_two_columns, 64, 0}, items, CodeSet::ibm};
  return menu;
}

}  // namespace

// These wrappers have the plain signature that the main menu's table stores as a function pointer.
void line_spacing_menu(Panel& p) { run_submenu(p, line_spacing_table()); }
void printing_style_menu(Panel& p) { run_submenu(p, printing_style_table()); }
void enhancement_menu(Panel& p) { run_submenu(p, enhancement_table()); }
void odds_ends_menu(Panel& p) { run_submenu(p, odds_ends_table()); }
void ibm_codes_menu(Panel& p) { run_submenu(p, ibm_codes_table()); }

std::span<const PrinterMenu* const> printer_menus() {
  // Static like the tables it points to, because the span returned only refers to this array.
  static const PrinterMenu* const menus[] = {&line_spacing_table(), &printing_style_table(), &enhancement_table(),
                                             &odds_ends_table(), &ibm_codes_table()};
  return menus;
}

}  // namespace zok
