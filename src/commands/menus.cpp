#include "commands/menus.h"

#include "commands/submenu.h"
#include "screen/menu.h"

// Epson FX escape sequences, and in the IBM menu the IBM Proprinter's. A byte that the
// printer reads as a character is written as that character.
namespace zok {

namespace {
constexpr std::uint8_t esc = 27;
constexpr std::uint8_t bel = 7;
constexpr std::uint8_t lf = 10;
constexpr std::uint8_t ff = 12;
constexpr std::uint8_t si = 15;
constexpr std::uint8_t dc2 = 18;
}  // namespace

void line_spacing_menu(Panel& p) {
  constexpr SubmenuItem items[] = {
      {1, 2, "1/8   inch spacing ", '1', 11, Command{{esc, '0'}}},
      {2, 2, "7/72  inch spacing ", '7', 12, Command{{esc, '1'}}},
      {3, 2, "1/6   inch spacing ", '6', 13, Command{{esc, '2'}}},
      {4, 2, "n/216 inch spacing ", '2', 14, Prompt{15, 65, "  Enter a number between 0 - 255 : ", {esc, '3'}, {}}},
      {5, 2, "n/72  inch spacing ", 'n', 15, Prompt{16, 64, " Enter number between 0 - 85 : ", {esc, 'A'}, {}}},
  };
  run_submenu(p, {"Line Spacing Menu", 12, 28, 20, 52, layout_up_down, 11, 0}, items);
}

void printing_style_menu(Panel& p) {
  constexpr SubmenuItem items[] = {
      {0, 2, "LQ/NLQ            ", 'L', 24, Command{{esc, 'x', 1}}},
      {1, 2, "roMan             ", 'M', 25, Command{{esc, 'x', 1, esc, 'k', 0}}},
      {2, 2, "Sans serif        ", 'S', 26, Command{{esc, 'x', 1, esc, 'k', 1}}},
      {3, 2, "Draft             ", 'D', 27, Command{{esc, 'x', 0}}},
      {4, 2, "Pica              ", 'P', 28, Command{{esc, 'P'}}},
      {5, 2, "Elite             ", 'E', 29, Command{{esc, 'M'}}},
      {6, 2, "Italics        On ", 'I', 36, Command{{esc, '4'}}},
      {7, 2, "itAlics        Off", 'A', 37, Command{{esc, '5'}}},
      {0, 25, "pRoportional   On ", 'R', 30, Command{{esc, 'p', 1}}},
      {1, 25, "proporTional   Off", 'T', 31, Command{{esc, 'p', 0}}},
      {2, 25, "Condensed      On ", 'C', 32, Command{{si}}},
      {3, 25, "cOndensed      Off", 'O', 33, Command{{dc2}}},
      {4, 25, "double Width   On ", 'W', 34, Command{{esc, 'W', 1}}},
      {5, 25, "DoUble width   Off", 'U', 35, Command{{esc, 'W', 0}}},
      {6, 25, "double Height  On ", 'H', 76, Command{{esc, 'w', 1}}},
      {7, 25, "double heiGht  Off", 'G', 77, Command{{esc, 'w', 0}}},
  };
  run_submenu(p, {"Printing Style Menu", 12, 17, 21, 63, layout_two_columns, 27, 0}, items);
}

void enhancement_menu(Panel& p) {
  constexpr SubmenuItem items[] = {
      {0, 2, "High density       ", 'H', 78, Command{{esc, 'x', 2}}},
      {1, 2, "Emphasized      On ", 'E', 38, Command{{esc, 'E'}}},
      {2, 2, "eMphasized      Off", 'M', 39, Command{{esc, 'F'}}},
      {3, 2, "Double Strike   On ", 'D', 40, Command{{esc, 'G'}}},
      {4, 2, "dOuble Strike   Off", 'O', 41, Command{{esc, 'H'}}},
      {5, 2, "Superscript     On ", 'S', 42, Command{{esc, 'S', 0}}},
      {6, 2, "suBscript       On ", 'B', 43, Command{{esc, 'S', 1}}},
      {7, 2, "Sub/SuperscripT Off", 'T', 44, Command{{esc, 'T'}}},
      {8, 2, "Underlining     On ", 'U', 45, Command{{esc, '-', 1}}},
      {9, 2, "uNderlining     Off", 'N', 46, Command{{esc, '-', 0}}},
  };
  run_submenu(p, {"Printer Enhancement Menu", 11, 28, 22, 52, layout_up_down, 38, 0}, items);
}

void odds_ends_menu(Panel& p) {
  constexpr SubmenuItem items[] = {
      {1, 2, "Half speed        On ", 'H', 47, Command{{esc, 's', 1}}},
      {2, 2, "half Speed        Off", 'S', 48, Command{{esc, 's', 0}}},
      {3, 2, "Immediate         On ", 'I', 49, Command{{esc, 'i', 1}}},
      {4, 2, "iMmediate         Off", 'M', 50, Command{{esc, 'i', 0}}},
      {5, 2, "Unidirectional    On ", 'U', 51, Command{{esc, 'U', 1}}},
      {6, 2, "uNidirectional    Off", 'N', 52, Command{{esc, 'U', 0}}},
      {7, 2, "Paper-out sensor  On ", 'P', 53, Command{{esc, '9'}}},
      {8, 2, "paper-Out sensor  Off", 'O', 54, Command{{esc, '8'}}},
      {1, 30, "Auto Sheet Feed  On ", 'A', 55, NotSelectable{}},
      {2, 30, "auTo sheet Feed  Off", 'T', 56, NotSelectable{}},
      // The one command without the chirp.
      {3, 30, "sound Beeper        ", 'B', 57, Command{{bel}, false}},
      {4, 30, "Form feed           ", 'F', 58, Command{{ff}}},
      {5, 30, "Line feed           ", 'L', 59, Command{{lf}}},
      {6, 30, "sEt page length in lines ", 'E', 60, Prompt{15, 65, " Enter number between 1 - 127 : ", {esc, 'C'}, {}}},
      {7, 30, "set paGe length in inches", 'G', 61, Prompt{15, 65, " Enter number between 1 - 22 : ", {esc, 'C', 0}, {}}},
      {8, 30, "set sKip-over-perforation", 'K', 62, Prompt{15, 65, " Enter number between 1 - 127 : ", {esc, 'N'}, {}}},
      {9, 15, "Cancel skip-over-perforation", 'C', 63, Command{{esc, 'O'}}},
  };
  run_submenu(p, {"Odds & Ends Menu", 11, 10, 22, 70, layout_two_columns, 47, 0x13}, items);
}

void ibm_codes_menu(Panel& p) {
  constexpr SubmenuItem items[] = {
      {1, 2, "Draft             ", 'D', 64, Command{{esc, 'I', 0}}},
      {2, 2, "Elite             ", 'E', 65, Command{{esc, ':'}}},
      {3, 2, "Pica              ", 'P', 66, Command{{dc2}}},
      {4, 2, "NLQ               ", 'N', 67, Command{{esc, 'I', 2}}},
      {5, 2, "set Top of form   ", 'T', 68, Command{{esc, '4'}}},
      {6, 2, "n/216 line feed   ", '2', 69, Prompt{15, 65, " Enter number between 0 - 255 : ", {esc, 'J'}, {}}},
      {1, 21, "1/6   line spacing", '1', 70, Command{{esc, '2'}}},
      // ESC A only stores the spacing; ESC 2 puts it into effect.
      {2, 21, "n/72  line spacing", '7', 71, Prompt{16, 64, " Enter number between 0 - 85 : ", {esc, 'A'}, {esc, '2'}}},
      {3, 21, "Autoline feed  On ", 'A', 72, Command{{esc, '5', 1}}},
      {4, 21, "aUtoline feed  Off", 'U', 73, Command{{esc, '5', 0}}},
      {5, 21, "Overscore      On ", 'O', 74, Command{{esc, '_', 1}}},
      {6, 21, "oVerscore      Off", 'V', 75, Command{{esc, '_', 0}}},
  };
  run_submenu(p, {"Special IBM Codes Menu", 12, 19, 21, 61, layout_two_columns, 64, 0}, items);
}

}  // namespace zok
