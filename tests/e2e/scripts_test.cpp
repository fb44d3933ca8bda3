// The command line's answers for scripts: JSON documents read back with a JSON parser, and
// several printers asked and sent to at once.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/zokprint_run.h"
#include "support/loopback_listener.h"
#include "support/temp_dir.h"

namespace zok::test {
namespace {

using nlohmann::json;

// Exit status and JSON have to agree: 0 goes with ready true, 1 with ready false. The settings run
// from a plain file, through a file name with control characters, to a port that refuses the
// connection.
TEST(ScriptsEndToEnd, StatusAsJsonIsOneObjectWithTheSameExitStatus) {
  const TempDir dir;
  const ClosedPort closed;
  const std::string refused = "socket://127.0.0.1:" + std::to_string(closed.port());
  struct Case {
    std::string setting;
    int status;
    json object;
  };
  // In the second case the name holds the raw bytes 0x1B and 0x07, while the expected object holds
  // them as visible text: 0x1B becomes the four characters \x1b. In the JSON text that backslash
  // is doubled and the quote gets one of its own, and parsing undoes just this outer layer.
  const Case cases[] = {
      {"file:" + dir / "fx.prn",
       0,
       {{"printer", "file:" + dir / "fx.prn"}, {"ready", true}, {"reason", "ready"}, {"transport", "file"}}},
      // A name from outside is escaped as every message shows it, then as JSON wants.
      {"file:" + dir / "\x1b]0;x\x07\"",
       0,
       {{"printer", "file:" + dir / "\\x1b]0;x\\x07\""}, {"ready", true}, {"reason", "ready"}, {"transport", "file"}}},
      {refused, 1, {{"printer", refused}, {"ready", false}, {"reason", "refused"}, {"transport", "socket"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    const Ran ran = run_zokprint(dir, {"--status", "--json", "-P", c.setting});
    EXPECT_EQ(ran.status, c.status) << ran.err;
    EXPECT_EQ(ran.err, "");
    // Comparing parsed values leaves key order and spacing free, yet a missing or additional key
    // fails. The parser throws on text after the first document, so this also holds the output to
    // a single object.
    EXPECT_EQ(json::parse(ran.out), c.object) << ran.out;
  }
}

TEST(ScriptsEndToEnd, PrintersAndListAsJsonAreOneDocumentEach) {
  const TempDir dir;
  const Ran printers = run_zokprint(dir, {"--printers", "--json", "-P", "file:" + dir / "fx.prn"});
  EXPECT_EQ(printers.status, 0) << printers.err;
  const json found = json::parse(printers.out);
  ASSERT_TRUE(found.is_array()) << printers.out;
  int used = 0;
  // Other printers may be listed too, so only the entry marked as used is compared in full. An
  // empty array would pass this loop; the count after it catches that.
  for (const json& printer : found) {
    EXPECT_EQ(printer.size(), 5u) << printer.dump();
    if (printer["used"] == true) {
      ++used;
      EXPECT_EQ(printer, (json{{"printer", "file:" + dir / "fx.prn"},
                               {"ready", true},
                               {"reason", "ready"},
                               {"transport", "file"},
                               {"used", true}}));
    }
  }
  EXPECT_EQ(used, 1);

  const Ran list = run_zokprint(dir, {"--list", "--json"});
  const Ran text = run_zokprint(dir, {"--list"});
  EXPECT_EQ(list.status, 0);
  const json commands = json::parse(list.out);
  ASSERT_TRUE(commands.is_array());
  // The plain listing ends each command's line with a newline, so its newlines count the commands.
  // The name is what stands before the first tab.
  EXPECT_EQ(commands.size(), static_cast<std::size_t>(std::count(text.out.begin(), text.out.end(), '\n')));
  EXPECT_EQ(commands[0]["name"], text.out.substr(0, text.out.find('\t')));

  // A refused combination leaves standard output empty, so a script never gets half a document;
  // the complaint goes to standard error with status 2.
  const Ran wrong = run_zokprint(dir, {"--send", "--json", "form-feed"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.out, "");
  EXPECT_EQ(wrong.err, "zokprint: --json goes with --status, --printers and --list; try zokprint --help\n");
}

using Bytes = std::vector<std::uint8_t>;

// A file that can't be opened gives an empty result, not an error, so a printer file that was
// never written fails the comparison with the expected bytes.
Bytes read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A socket printer that does not answer costs the program's deadline for a connection.
constexpr double deadline_s = 3;

// Two file printers, a socket printer and one that never answers, all in one call.
class FleetEndToEnd : public testing::Test {
 protected:
  // Puts -P before each setting and keeps their order, which the tests rely on when they compare
  // output line by line.
  std::vector<std::string> printer_args(const std::vector<std::string>& settings) const {
    std::vector<std::string> args;
    for (const std::string& setting : settings) args.insert(args.end(), {"-P", setting});
    return args;
  }
  // The settings below are built from these three members as the fixture is constructed, in order
  // of declaration, so the directory and both hosts must stay above them. Each test gets a fresh
  // fixture, and so printer files that start out absent.
  TempDir dir_;
  LoopbackListener socket_printer_;
  SilentHost silent_;
  const std::string file_a_ = "file:" + dir_ / "a.prn";
  const std::string file_b_ = "file:" + dir_ / "b.prn";
  const std::string socket_ = "socket://127.0.0.1:" + std::to_string(socket_printer_.port());
  const std::string silent_setting_ = "socket://127.0.0.1:" + std::to_string(silent_.port());
};

// The silent printer stands second, so its late answer would show up out of place if results were
// told as they came in. One printer that isn't ready is enough for status 1.
TEST_F(FleetEndToEnd, StatusAsksEveryPrinterAtOnceAndTellsEachInOrder) {
  std::vector<std::string> args = printer_args({file_a_, silent_setting_, socket_, file_b_});
  args.push_back("--status");
  const Ran ran = run_zokprint(dir_, args);
  EXPECT_EQ(ran.status, 1) << ran.err;
  EXPECT_EQ(ran.out,
            file_a_ + ": ready\n" + silent_setting_ + ": no answer\n" + socket_ + ": ready\n" + file_b_ + ": ready\n");
  EXPECT_LT(ran.seconds, deadline_s + 2.5);

  args.push_back("--json");
  const Ran as_json = run_zokprint(dir_, args);
  EXPECT_EQ(as_json.status, 1);
  const json printers = json::parse(as_json.out);
  // Several printers give an array in the order of the arguments, where a single one gave a bare
  // object. Index 1 is the silent printer, index 3 the second file.
  ASSERT_EQ(printers.size(), 4u) << as_json.out;
  EXPECT_EQ(printers[1],
            (json{{"printer", silent_setting_}, {"ready", false}, {"reason", "no answer"}, {"transport", "socket"}}));
  EXPECT_EQ(printers[3]["ready"], true);

  // -d names a printer just as -P does, and the two can be mixed; with both ready the status is 0.
  const Ran all_ready = run_zokprint(dir_, {"--status", "-P", file_a_, "-d", socket_});
  EXPECT_EQ(all_ready.status, 0) << all_ready.err;
  EXPECT_EQ(all_ready.out, file_a_ + ": ready\n" + socket_ + ": ready\n");
}

// A printer that doesn't answer costs the others nothing: they get both commands and are reported
// on standard output, while it gets a line on standard error and turns the status to 1.
TEST_F(FleetEndToEnd, SendGivesTheCommandsToEveryPrinterThatIsReady) {
  std::vector<std::string> args = printer_args({file_a_, silent_setting_, socket_, file_b_});
  args.insert(args.end(), {"--send", "condensed-on", "form-feed"});
  const Ran ran = run_zokprint(dir_, args);
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out, file_a_ + ": sent\n" + socket_ + ": sent\n" + file_b_ + ": sent\n");
  EXPECT_EQ(ran.err, "zokprint: " + silent_setting_ + ": no answer\n");
  EXPECT_LT(ran.seconds, deadline_s + 2.5);
  // condensed-on is the single byte 15 and form-feed the byte 12, in the order they were named.
  EXPECT_EQ(read_bytes(dir_ / "a.prn"), (Bytes{15, 12}));
  EXPECT_EQ(read_bytes(dir_ / "b.prn"), (Bytes{15, 12}));
  // Each command on a connection of its own, after a connection that asks whether it is ready.
  EXPECT_EQ(socket_printer_.jobs(4), (std::vector<Bytes>{{}, {15}, {}, {12}}));

  // A second run adds to the printer's file: line-feed puts 10 after the 15 and 12 already there.
  const Ran all_ready = run_zokprint(dir_, {"-P", file_a_, "-P", file_b_, "--send", "line-feed"});
  EXPECT_EQ(all_ready.status, 0) << all_ready.err;
  EXPECT_EQ(all_ready.err, "");
  EXPECT_EQ(read_bytes(dir_ / "b.prn"), (Bytes{15, 12, 10}));
}

TEST_F(FleetEndToEnd, PrintersThatDoNotAnswerCostOneDeadlineTogether) {
  // One at a time, these would cost twelve deadlines.
  std::vector<std::string> args = {"--status", "-P", file_a_};
  for (int i = 0; i < 12; ++i) args.insert(args.end(), {"-P", silent_setting_});
  // The same setting given twelve times is not merged: twelve lines for it and one for the file
  // make 13.
  const Ran ran = run_zokprint(dir_, args);
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(std::count(ran.out.begin(), ran.out.end(), '\n'), 13) << ran.out;
  // The lower bound, 2.5 s, shows that the deadline was really waited for; the upper one, 6 s,
  // leaves no room for two deadlines in a row.
  EXPECT_GE(ran.seconds, deadline_s - 0.5);
  EXPECT_LT(ran.seconds, 2 * deadline_s) << "the printers were asked one after another";
}

// Without --status or --send the panel would start, and it refuses a second printer with status 2.
// One comes by -P and one by -d, so both options count towards the limit.
TEST_F(FleetEndToEnd, ThePanelDrivesOnePrinter) {
  const Ran ran = run_zokprint(dir_, {"-P", file_a_, "-d", file_b_});
  EXPECT_EQ(ran.status, 2);
  EXPECT_EQ(ran.err,
            "zokprint: the panel takes one printer; several go with --status and --send; try zokprint --help\n");
}

}  // namespace
}  // namespace zok::test
