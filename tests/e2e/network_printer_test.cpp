// A network printer end to end: the real program in tmux with ZOKPRINT_PRINTER=tcp:, a
// print server on the loopback that goes away and comes back.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/tmux_session.h"
#include "support/loopback_listener.h"
#include "support/sound_home.h"

namespace zok::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

TEST(NetworkPrinterEndToEnd, CommandsReachThePrintServerAndAGoneServerKeepsTheUserInTheReadinessLoop) {
  const SoundHome home;
  auto server = std::make_unique<LoopbackListener>();
  const std::uint16_t port = server->port();
  {
    TmuxSession s({home.env(), "ZOKPRINT_PRINTER=tcp:127.0.0.1:" + std::to_string(port)});
    ASSERT_TRUE(s.wait_for("re-Initialize")) << s.screen();
    // Each command: a status check that sends nothing, then its bytes on a connection.
    s.text("I");
    EXPECT_EQ(server->jobs(2), (std::vector<Bytes>{{}, {0x1B, 0x40}}));
    s.text("E");
    ASSERT_TRUE(s.wait_for("Printer Enhancement Menu")) << s.screen();
    s.text("U");
    EXPECT_EQ(server->jobs(4), (std::vector<Bytes>{{}, {0x1B, 0x40}, {}, {27, 45, 1}}));
    s.keys("Escape");
    ASSERT_TRUE(s.wait_for("re-Initialize")) << s.screen();

    server.reset();  // the print server is switched off: its port refuses
    s.text("I");
    ASSERT_TRUE(s.wait_for(" Make sure printer is ON and ON LINE! ")) << s.screen();
    server = std::make_unique<LoopbackListener>(AF_INET, port);
    s.keys("Space");  // the box closes, the printer is asked again and is back
    EXPECT_EQ(server->jobs(2), (std::vector<Bytes>{{}, {0x1B, 0x40}}));
    s.settle();
    EXPECT_EQ(s.screen().find("Make sure printer"), std::string::npos) << s.screen();
    s.keys("Escape");
    EXPECT_EQ(s.wait_exit(), 0);
  }
}

TEST(NetworkPrinterEndToEnd, MalformedSettingIsToldBeforeTheScreenStarts) {
  struct Case {
    const char* setting;
    const char* told;
  };
  const Case cases[] = {
      {"tcp:printer", "zokprint: ZOKPRINT_PRINTER=tcp:printer: no port is given: give tcp:HOST:PORT"},
      {"tcp:printer:70000", "zokprint: ZOKPRINT_PRINTER=tcp:printer:70000: the port \"70000\" is not a number"},
      {"cups:a#b", "zokprint: ZOKPRINT_PRINTER=cups:a#b: a queue name has no # in it: give cups:QUEUE"},
      // Neither retitles nor clears the user's terminal.
      {"\x1b]0;pwned\a\x1b[2J", "zokprint: ZOKPRINT_PRINTER=\\x1b]0;pwned\\x07\\x1b[2J is not a printer: give"},
  };
  std::string dir = (fs::temp_directory_path() / "zok-network-XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    const std::string command = std::string("ZOKPRINT_PRINTER='") + c.setting + "' " ZOK_BINARY " </dev/null >" + dir +
                                "/out 2>" + dir + "/err";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::ifstream err(dir + "/err");
    const std::string told{std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>()};
    EXPECT_EQ(told.rfind(c.told, 0), 0u) << told;
    EXPECT_EQ(fs::file_size(dir + "/out"), 0u);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zok::test
