// The command line: its arguments, the names of the commands, and --send and --status run on
// the simulated PC through the same printer service as the panel.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <variant>
#include <vector>

#include "commands/menus.h"
#include "pc/sim/sim_pc.h"

namespace zok {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Action = CommandLine::Action;

// Marks where a message repeats an argument.
std::string shown(std::string_view argument) { return "<" + std::string(argument) + ">"; }

// Reads the arguments as main gets them.
bool parse(std::vector<std::string> args, CommandLine& line, std::string& error) {
  // The program name goes in first, since options are read from argv[1] on, and before the
  // pointers are taken, since the insertion can move the strings. args is a copy of its own, so
  // the pointers stay valid through the call and the caller's list is not touched.
  args.insert(args.begin(), "zokprint");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return parse_command_line(static_cast<int>(args.size()), argv.data(), shown, line, error);
}

TEST(CommandLine, ArgumentsAreReadAsGnuToolsReadThem) {
  struct Case {
    std::vector<std::string> args;
    Action action;
    std::vector<std::string> printers;  // -P, -d and --printer as given, in order
    std::vector<std::string> commands;
    double wait_s;
    bool chirp;
  };
  // Help and version win over what stands beside them: --status --help asks for help, and
  // --version is not disturbed by a stray word. With no arguments the action is the panel.
  const Case cases[] = {
      {{}, Action::panel, {}, {}, 0, false},
      {{"-P", "file:/tmp/out.prn"}, Action::panel, {"-P file:/tmp/out.prn"}, {}, 0, false},
      {{"-Pcups:epson"}, Action::panel, {"-P cups:epson"}, {}, 0, false},
      {{"--printer=socket://fx"}, Action::panel, {"--printer=socket://fx"}, {}, 0, false},
      {{"--printer", "/dev/usb/lp1", "--status"}, Action::status, {"--printer=/dev/usb/lp1"}, {}, 0, false},
      {{"--help"}, Action::help, {}, {}, 0, false},
      {{"--status", "--help"}, Action::help, {}, {}, 0, false},
      {{"--version", "stray"}, Action::version, {}, {}, 0, false},
      {{"--list"}, Action::list, {}, {}, 0, false},
      {{"--printers", "-P", "cups:"}, Action::printers, {"-P cups:"}, {}, 0, false},
      // lp's -d is -P by another name.
      {{"-d", "epson"}, Action::panel, {"-d epson"}, {}, 0, false},
      {{"--status", "-dq/draft"}, Action::status, {"-d q/draft"}, {}, 0, false},
      // Several printers for the command line, in the order given.
      {{"-d", "epson", "--status", "-P", "file:/tmp/out.prn", "-Pcups:"},
       Action::status,
       {"-d epson", "-P file:/tmp/out.prn", "-P cups:"},
       {},
       0,
       false},
      {{"-d", "a", "--send", "-P", "b", "--wait=1", "form-feed"},
       Action::send,
       {"-d a", "-P b"},
       {"form-feed"},
       1,
       false},
      {{"--send", "condensed-on", "page-length-lines=66"},
       Action::send,
       {},
       {"condensed-on", "page-length-lines=66"},
       0,
       false},
      // Options and names in any order, as getopt_long permutes them.
      {{"form-feed", "--chirp", "--send", "--wait=2.5", "beeper"},
       Action::send,
       {},
       {"form-feed", "beeper"},
       2.5,
       true},
      {{"--send", "--wait", "30", "spacing-n/216=-1"}, Action::send, {}, {"spacing-n/216=-1"}, 30, false},
      {{"--send", "--", "line-feed"}, Action::send, {}, {"line-feed"}, 0, false},
      {{"--stat"}, Action::status, {}, {}, 0, false},  // an unambiguous abbreviation
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    CommandLine line;
    std::string error;
    ASSERT_TRUE(parse(c.args, line, error)) << error;
    EXPECT_EQ(line.action, c.action);
    std::vector<std::string> printers;
    // Joined, the two parts show the option in one spelling: -Pcups:epson reads "-P cups:epson",
    // and --printer gets an equals sign however its value was attached.
    for (const CommandLine::Printer& p : line.printers) printers.push_back(p.given_as + p.setting);
    EXPECT_EQ(printers, c.printers);
    EXPECT_EQ(line.commands, c.commands);
    EXPECT_EQ(line.wait_s, c.wait_s);
    EXPECT_EQ(line.chirp, c.chirp);
  }
}

TEST(CommandLine, WrongArgumentsAreRefusedWithTheReason) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  // The angle brackets come from shown, so they prove that a repeated argument went through it.
  // --pr begins two options and is refused, while --printer is accepted above because an exact
  // name beats a longer one. For --wait a word, a negative number, one beyond the range of double
  // and an empty value are refused.
  const Case cases[] = {
      {{"--frobnicate"}, "unknown option <--frobnicate>"},
      {{"-x"}, "unknown option <-x>"},
      {{"--s"}, "<--s> is ambiguous: --status or --send"},
      {{"--pr"}, "<--pr> is ambiguous: --printer or --printers"},
      {{"--pr=cups:"}, "<--pr> is ambiguous: --printer or --printers"},
      {{"-d"}, "<-d> needs a value"},
      {{"--help=yes"}, "<--help> takes no value"},
      {{"--frob=1"}, "unknown option <--frob=1>"},
      {{"-P"}, "<-P> needs a value"},
      {{"--printer"}, "<--printer> needs a value"},
      {{"--send", "--wait"}, "<--wait> needs a value"},
      {{"stray"}, "\"<stray>\" is not an option; command names follow --send"},
      {{"--status", "condensed-on"}, "\"<condensed-on>\" is not an option"},
      {{"--send"}, "--send needs the names of the commands"},
      {{"--status", "--list"}, "give one of --status, --list, --send, --printers and --explain"},
      {{"--send", "form-feed", "--printers"}, "give one of"},
      {{"--chirp"}, "--chirp goes with --send"},
      {{"--status", "--wait=3"}, "--wait goes with --send"},
      {{"--send", "--wait=soon", "form-feed"}, "--wait=<soon>: give the seconds as a number"},
      {{"--send", "--wait=-1", "form-feed"}, "--wait=<-1>: give the seconds"},
      {{"--send", "--wait=1e9999", "form-feed"}, "--wait=<1e9999>: give the seconds"},
      {{"--send", "--wait=", "form-feed"}, "--wait=<>: give the seconds"},
      {{"--json"}, "--json goes with --status, --printers and --list"},
      {{"-P", "a", "-d", "b"}, "the panel takes one printer; several go with --status and --send"},
      {{"--printers", "-P", "a", "-P", "b"}, "--printers takes one printer; several go with"},
      {{"--send", "--chirp", "-P", "a", "-P", "b", "form-feed"}, "--chirp goes with one printer"},
      {{"--send", "--json", "form-feed"}, "--json goes with"},
      {{"--explain", "--json"}, "--json goes with"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    CommandLine line;
    std::string error;
    EXPECT_FALSE(parse(c.args, line, error));
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    // rfind from position 0 can match only there, which makes this a starts-with test; a row may
    // therefore leave out the end of its message.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

TEST(CommandLine, EveryCommandOfTheFiveMenusHasAStableNameOfItsOwn) {
  std::set<std::string> names;
  int commands = 0;
  for (const PrinterMenu* menu : printer_menus()) {
    for (const SubmenuItem& item : menu->items) {
      const bool selectable = !std::holds_alternative<NotSelectable>(item.does);
      // Name and selectability go together: an item without a name is one that cannot be chosen,
      // and the reverse.
      EXPECT_EQ(item.name.empty(), !selectable) << item.label;
      if (!selectable) continue;
      ++commands;
      EXPECT_TRUE(names.insert(std::string(item.name)).second) << item.name << " twice";
      for (char c : item.name)
        EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '/') << item.name;
    }
  }
  EXPECT_EQ(names.size(), static_cast<std::size_t>(commands));
  // The list has one line for each of them, in the menus' order.
  const std::string list = command_list();
  // Where the next line has to begin. Finding the entry exactly there rules out a missing, extra
  // or misplaced line before it.
  std::size_t at = 0;
  for (const PrinterMenu* menu : printer_menus()) {
    for (const SubmenuItem& item : menu->items) {
      if (item.name.empty()) continue;
      const std::size_t line = list.find(std::string(item.name) + "\t" + std::string(menu->frame.title) + "\t", at);
      ASSERT_EQ(line, at) << item.name;
      // Without a line break find gives npos, and adding 1 wraps to 0, which the later checks
      // reject.
      at = list.find('\n', line) + 1;
    }
  }
  EXPECT_EQ(at, list.size());
}

// Seven columns parted by tabs; the bytes come twice, in hex and as characters. The letter n marks
// where the number goes, and a lone - as the range means that the command takes none. Labels keep
// their inner blanks and capitals, so "roMan" stands beside its key M.
TEST(CommandLine, ListShowsNameMenuLabelHotKeyBytesAndRange) {
  const char* const lines[] = {
      "spacing-n/216\tLine Spacing Menu\tn/216 inch spacing\t2\t1b 33 n\tESC 3 n\t0-255\n",
      "roman\tPrinting Style Menu\troMan\tM\t1b 78 01 1b 6b 00\tESC x SOH ESC k NUL\t-\n",
      "condensed-on\tPrinting Style Menu\tCondensed      On\tC\t0f\tSI\t-\n",
      "underline-on\tPrinter Enhancement Menu\tUnderlining     On\tU\t1b 2d 01\tESC - SOH\t-\n",
      "beeper\tOdds & Ends Menu\tsound Beeper\tB\t07\tBEL\t-\n",
      "page-length-inches\tOdds & Ends Menu\tset paGe length in inches\tG\t1b 43 00 n\tESC C NUL n\t1-22\n",
      "skip-perforation\tOdds & Ends Menu\tset sKip-over-perforation\tK\t1b 4e n\tESC N n\t1-127\n",
      "ibm-spacing-n/72\tSpecial IBM Codes Menu\tn/72  line spacing\t7\t1b 41 n 1b 32\tESC A n ESC 2\t0-85\n",
      "ibm-elite\tSpecial IBM Codes Menu\tElite\tE\t1b 3a\tESC :\t-\n",
  };
  const std::string list = command_list();
  for (const char* line : lines) EXPECT_NE(list.find(line), std::string::npos) << line;
  EXPECT_EQ(list.find("Auto Sheet"), std::string::npos);
}

// A --send list on the simulated PC: what reached the printer, and what was said.
struct Sent {
  int status;
  Bytes printed;
  int deliveries;
  std::string err;
};

// EXPECT and not ASSERT, as ASSERT can only leave a function that returns nothing. delivered is
// the answer to every delivery; false plays a printer that does not take its bytes.
Sent send(SimPc& pc, const std::vector<std::string>& names, double wait_s = 0, bool chirp = false,
          bool delivered = true) {
  std::vector<ChosenCommand> chosen;
  std::string error;
  EXPECT_TRUE(choose_commands(names, shown, chosen, error)) << error;
  int deliveries = 0;
  // The three functions give the printer's name, its state in words and the outcome of a delivery.
  // They refer to locals, so the link is good for this call only.
  const PrinterLink link{[] { return std::string("file:/tmp/fx"); },
                         [&pc] { return std::string(pc.status == 0x90 ? "ready" : "off line"); },
                         [&] {
                           ++deliveries;
                           return delivered;
                         }};
  Sent sent;
  sent.status = send_commands(pc, chosen, wait_s, chirp, link, sent.err);
  sent.printed = pc.printed();
  sent.deliveries = deliveries;
  return sent;
}

TEST(CommandLine, SendRunsTheNamedCommandsInOrderAsThePanelWould) {
  struct Case {
    std::vector<std::string> names;
    Bytes printed;
  };
  // The number goes where the list shows n, cut to its low byte: 300 is 256 + 44, so 44 is sent,
  // and -1 gives 255. 4294967296 saturates at 2147483647, low byte 255; with a minus it ends at
  // -2147483648, low byte 0. A number outside the listed range, such as 0 lines, is still sent.
  // Names match in either case.
  const Case cases[] = {
      {{"condensed-on"}, {15}},
      {{"page-length-lines=66", "condensed-on", "form-feed"}, {27, 67, 66, 15, 12}},
      {{"Page-Length-Inches=11", "ibm-spacing-n/72=36"}, {27, 67, 0, 11, 27, 65, 36, 27, 50}},
      // The panel's prompt rules: the low byte of the number, blanks and a sign allowed.
      {{"spacing-n/216=300", "spacing-n/216=-1", "spacing-n/216=256", "spacing-n/216=  +7 "},
       {27, 51, 44, 27, 51, 255, 27, 51, 0, 27, 51, 7}},
      {{"spacing-n/216=4294967296", "spacing-n/216=-4294967296"}, {27, 51, 255, 27, 51, 0}},
      {{"page-length-lines=0"}, {27, 67, 0}},
      {{"roman", "beeper", "ROMAN"}, {27, 120, 1, 27, 107, 0, 7, 27, 120, 1, 27, 107, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.names));
    SimPc pc;
    const Sent sent = send(pc, c.names);
    EXPECT_EQ(sent.status, 0) << sent.err;
    EXPECT_EQ(sent.printed, c.printed);
    EXPECT_EQ(sent.err, "");
    // Each command is checked, sent and delivered before the next one.
    EXPECT_EQ(pc.status_reads(), static_cast<int>(c.names.size()));
    EXPECT_EQ(sent.deliveries, static_cast<int>(c.names.size()));
    // The beeper command sounds the printer with byte 7; the PC's own speaker stays silent without
    // chirp.
    EXPECT_TRUE(pc.tones().empty());
  }
}

// No PC takes part: choose_commands judges the whole list before send_commands gets it, so one bad
// entry after good ones stops them all.
TEST(CommandLine, WrongNameOrValueIsRefusedBeforeAnythingIsSent) {
  struct Case {
    std::vector<std::string> names;
    const char* error;
  };
  // Unlike options, command names may not be shortened. Other characters may not trail the number:
  // 1o and 0x10 are refused, although scan_decimal would read 1 and 0 from them.
  const Case cases[] = {
      {{"condensed-on", "condensed", "form-feed"}, "unknown command \"<condensed>\" (zokprint --list names them all)"},
      {{"Auto Sheet Feed  On "}, "unknown command"},
      {{""}, "unknown command \"<>\""},
      {{"page-length-lines"}, "page-length-lines needs a number: page-length-lines=N (1-127)"},
      {{"page-length-lines="}, "<page-length-lines=>: \"<>\" is not a number (1-127)"},
      {{"page-length-lines=66", "spacing-n/72=1o"}, "<spacing-n/72=1o>: \"<1o>\" is not a number (0-85)"},
      {{"spacing-n/72=-"}, "<spacing-n/72=->: \"<->\" is not a number"},
      {{"spacing-n/72=0x10"}, "<spacing-n/72=0x10>: \"<0x10>\" is not a number"},
      {{"condensed-on=1"}, "condensed-on takes no number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.names));
    std::vector<ChosenCommand> chosen;
    std::string error;
    EXPECT_FALSE(choose_commands(c.names, shown, chosen, error));
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

TEST(CommandLine, PrinterNotReadyGetsNothingAndTheReasonAfterTheWait) {
  for (double wait_s : {0.0, 1.0, 3.0}) {
    SCOPED_TRACE(wait_s);
    SimPc pc;
    pc.status = 0x88;
    const Sent sent = send(pc, {"condensed-on", "form-feed"}, wait_s);
    EXPECT_EQ(sent.status, 1);
    EXPECT_EQ(sent.printed, Bytes{});
    EXPECT_EQ(sent.err, "zokprint: file:/tmp/fx: off line\n");
    // Asked again about twice a second until the time was up, and no longer.
    const double ticks_s = 65536 / 1193180.0;
    // The simulated clock counts timer ticks of about 0.055 s, so the wait is measured in its time
    // and not in real time.
    const double waited_s = static_cast<double>(pc.now()) * ticks_s;
    EXPECT_GE(waited_s, wait_s);
    EXPECT_LT(waited_s, wait_s + ticks_s);
    // 1.8 instead of 2 leaves some slack: a wait of 3 needs at least 1 + 5 = 6 reads, a wait of 0
    // just one.
    EXPECT_GE(pc.status_reads(), 1 + static_cast<int>(wait_s * 1.8));
  }
}

// However long the wait: one too long to count in ticks is as long as it takes.
TEST(CommandLine, PrinterThatBecomesReadyWithinTheWaitGetsTheWholeList) {
  // 5e18 seconds are about 9.1e19 ticks, more than 64 bits hold, and 1e300 fits no integer type
  // even as seconds. Both must act as a very long wait and not wrap to a short one.
  for (const double wait_s : {5.0, 5e18, 1e300}) {
    SCOPED_TRACE(wait_s);
    SimPc pc;
    // 0xD0 is 0x90 with bit 0x40 added, so ready means the whole byte and not just the bits of
    // 0x90.
    pc.printer_statuses({0x10, 0x10, 0xD0, 0x90});  // busy twice, then not exactly ready, then ready
    const Sent sent = send(pc, {"condensed-on", "form-feed"}, wait_s);
    EXPECT_EQ(sent.status, 0) << sent.err;
    EXPECT_EQ(sent.printed, (Bytes{15, 12}));
    // Four reads bring condensed-on to ready, and the fifth is form-feed's own check.
    EXPECT_EQ(pc.status_reads(), 5);
  }
}

TEST(CommandLine, BytesThePrinterDidNotTakeEndTheListWithTheReason) {
  SimPc pc;
  // The first command's byte is written before its delivery fails, so printed holds 15, while the
  // 12 of form-feed never follows.
  const Sent sent = send(pc, {"condensed-on", "form-feed"}, 0, false, false);
  EXPECT_EQ(sent.status, 1);
  EXPECT_EQ(sent.printed, Bytes{15});
  EXPECT_EQ(sent.deliveries, 1);
  // The reason is the link's state text, which reads "ready" here because the simulated status is
  // 0x90 although the delivery failed.
  EXPECT_EQ(sent.err, "zokprint: file:/tmp/fx: ready\n");
}

TEST(CommandLine, ChirpFollowsEachCommandButTheBeeperOnlyWhenAskedFor) {
  // Falling divisors make a rising pitch: the timer runs at 1193180 Hz over the divisor, about
  // 1705 Hz for 700 and 2386 Hz for 500.
  constexpr std::uint16_t chirp[] = {700, 650, 600, 550, 500};
  SimPc pc;
  const Sent sent = send(pc, {"form-feed", "beeper", "page-length-lines=66"}, 0, true);
  EXPECT_EQ(sent.status, 0);
  const std::vector<SimPc::Tone> tones = pc.tones();
  // Three commands but two chirps of five tones, as the beeper adds none.
  ASSERT_EQ(tones.size(), 10u);
  for (std::size_t i = 0; i < tones.size(); ++i) EXPECT_EQ(tones[i].divisor, chirp[i % 5]) << i;
  // The chirp comes after its command's bytes: form feed before the first, the beeper's BEL
  // and the page length before the second.
  std::vector<std::string> order;
  // value is the byte for a printer_send and the port for a port_out. Port 0x61 with both low bits
  // set switches the speaker on; a write that clears either of them is not counted as a tone.
  for (const SimPc::Event& e : pc.events()) {
    if (e.kind == SimPc::Event::Kind::printer_send) order.push_back("byte " + std::to_string(e.value));
    if (e.kind == SimPc::Event::Kind::port_out && e.value == 0x61 && (e.data & 3) == 3) order.push_back("tone");
  }
  const std::vector<std::string> expected = {"byte 12", "tone",    "tone", "tone", "tone", "tone", "byte 7", "byte 27",
                                             "byte 67", "byte 66", "tone", "tone", "tone", "tone", "tone"};
  EXPECT_EQ(order, expected);
}

TEST(CommandLine, StatusNamesThePrinterAndItsStateAndTellsReadyByTheExitStatus) {
  // 0x10 and 0xD0 share bits with 0x90, yet only 0x90 itself gives exit status 0.
  for (std::uint8_t status : {std::uint8_t{0x90}, std::uint8_t{0x10}, std::uint8_t{0xD0}, std::uint8_t{0x08}}) {
    SCOPED_TRACE(static_cast<int>(status));
    SimPc pc;
    pc.status = status;
    // The fixed state text shows that print_status prints the link's words as they stand, not a
    // reading of its own of the status byte.
    const PrinterLink link{[] { return std::string("cups:epson"); }, [] { return std::string("as it is"); },
                           [] { return true; }};
    std::string out;
    EXPECT_EQ(print_status(pc, link, out), status == 0x90 ? 0 : 1);
    EXPECT_EQ(out, "cups:epson: as it is\n");
    EXPECT_EQ(pc.status_reads(), 1);
  }
}

}  // namespace
}  // namespace zok
