// The command line's answers for scripts: JSON documents read back with a JSON parser, and
// several printers asked and sent to at once.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/zokprint_run.h"
#include "support/loopback_listener.h"
#include "support/temp_dir.h"

namespace zok::test {
namespace {

using nlohmann::json;

TEST(ScriptsEndToEnd, StatusAsJsonIsOneObjectWithTheSameExitStatus) {
  const TempDir dir;
  const ClosedPort closed;
  const std::string refused = "socket://127.0.0.1:" + std::to_string(closed.port());
  struct Case {
    std::string setting;
    int status;
    json object;
  };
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
  EXPECT_EQ(commands.size(), static_cast<std::size_t>(std::count(text.out.begin(), text.out.end(), '\n')));
  EXPECT_EQ(commands[0]["name"], text.out.substr(0, text.out.find('\t')));

  const Ran wrong = run_zokprint(dir, {"--send", "--json", "form-feed"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.out, "");
  EXPECT_EQ(wrong.err, "zokprint: --json goes with --status, --printers and --list; try zokprint --help\n");
}

}  // namespace
}  // namespace zok::test
