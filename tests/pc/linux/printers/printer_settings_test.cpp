// Network and CUPS printer settings: the ones that name a printer open (no traffic to a
// printer yet; a CUPS queue is looked for on its server, here one that is not there), the
// malformed ones are refused with what is wrong with them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "pc/linux/printers/printer_transport.h"
#include "pc/linux/terminal/shown_setting.h"
#include "support/loopback_listener.h"
#include "support/temp_dir.h"

namespace zok {
namespace {

TEST(NetworkPrinterSetting, NamingAPrinterOpensIt) {
  const test::TempDir dir;
  ::setenv("CUPS_SERVER", (dir / "no-cupsd.sock").c_str(), 1);
  const test::ClosedPort closed;
  const std::string port = std::to_string(closed.port());
  for (const std::string& setting : std::vector<std::string>{
           "tcp:printer.local:9100", "tcp:192.168.1.20:9100", "tcp:[::1]:9100", "tcp:[fe80::1]:65535", "tcp:p:1",
           "cups:epson", "cups:Epson_FX-80", "cups:epson@127.0.0.1:" + port, "cups:epson@[::1]:" + port,
           "socket://printer.local", "socket://192.168.1.20:9101", "socket://[::1]", "socket://[fe80::1]:9100",
           "socket://printer:9100/"}) {
    std::string error;
    EXPECT_TRUE(open_printer(setting.c_str(), Timing{}, error)) << setting << ": " << error;
  }
  ::unsetenv("CUPS_SERVER");
}

// A value as lp -d and lpr -P take it names a CUPS queue, an instance of a queue the queue.
TEST(PrinterSetting, QueueNamesAsLpTakesThemAreCupsQueues) {
  // Opening a queue asks its server whether it has it: the default server is a socket that is
  // not there, so that no host name is looked up and no scheduler of the machine's is asked.
  const test::TempDir dir;
  ::setenv("CUPS_SERVER", (dir / "no-cupsd.sock").c_str(), 1);
  struct Case {
    const char* setting;
    const char* name;
  };
  const Case cases[] = {
      {"epson", "cups:epson"},
      {"Epson_FX-80", "cups:Epson_FX-80"},
      {"lp0", "cups:lp0"},
      {"x.prn", "cups:x.prn"},
      {"epson/draft", "cups:epson"},
      {"epson@127.0.0.1", "cups:epson@127.0.0.1:631"},
      {"epson/draft@[::1]:8631", "cups:epson@[::1]:8631"},
      {"cups:epson/draft", "cups:epson"},
      {"cups:epson/draft@127.0.0.1:8631", "cups:epson@127.0.0.1:8631"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    std::string error;
    const auto printer = open_printer(c.setting, Timing{}, error);
    ASSERT_TRUE(printer) << error;
    EXPECT_EQ(printer->name(), c.name);
  }
  ::unsetenv("CUPS_SERVER");
}

// -P "" is a mistake, not the printer found without one.
TEST(PrinterSetting, EmptyOptionNamesNoPrinter) {
  std::string error;
  EXPECT_FALSE(find_printer("", "-P ", Timing{}, error));
  EXPECT_EQ(error.rfind("-P \"\" names no printer: give a device path", 0), 0u) << error;
}

TEST(NetworkPrinterSetting, MalformedOneIsRefusedWithTheReason) {
  struct Case {
    const char* setting;
    const char* reason;  // part of the message
  };
  const Case cases[] = {
      {"tcp:", "no host"},
      {"tcp::9100", "no host"},
      {"tcp:printer", "no port"},
      {"tcp:printer:", "port \"\""},
      {"tcp:printer:0", "port \"0\" is not a number from 1 to 65535"},
      {"tcp:printer:65536", "port \"65536\""},
      {"tcp:printer:91o0", "port \"91o0\""},
      {"tcp:printer:+9100", "port \"+9100\""},
      {"tcp:::1:9100", "IPv6 address goes in brackets"},
      {"tcp:[::1:9100", "no closing bracket"},
      {"tcp:[::1]9100", "followed by :PORT"},
      {"tcp:[::1]", "no port"},
      {"tcp:[printer]:9100", "is not an IPv6 address"},
      {"socket://", "no host"},
      {"socket://:9100", "no host"},
      {"socket://printer:", "port \"\""},
      {"socket://printer:0", "port \"0\" is not a number from 1 to 65535"},
      {"socket://::1", "IPv6 address goes in brackets"},
      {"socket://printer/x", "a path or options"},
      {"socket://printer:9100?waiteof=false", "a path or options"},
      {"sockets://printer", "is not a printer"},
      {"usb://EPSON/FX-80", "is not a printer"},
      {"lp0:", "is not a printer"},
      {"./x.prn", "is not a printer"},
      {"../x.prn", "is not a printer"},
      {"cups:/draft", "no queue is named before the instance"},
      {"a#b/draft", "is not a printer"},
      {"\xc3\xa9pson", "is not a printer"},
      {"cups:a#b", "no # in it"},
      {"cups:a?b", "no ? in it"},
      {"cups:a b", "no blanks"},
      {"cups:a\tb", "no blanks"},
      {"cups:epson@", "the server: no host"},
      {"cups:epson@printhost:99999", "the server: the port \"99999\""},
      {"cups:epson@[::1", "the server: the IPv6 address has no closing bracket"},
      {"cups:@", "the server: no host"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    std::string error;
    EXPECT_FALSE(open_printer(c.setting, Timing{}, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_NE(error.find("ZOKPRINT_PRINTER=" + shown_setting(c.setting)), std::string::npos) << error;
  }
  std::string error;
  EXPECT_FALSE(open_printer(("cups:" + std::string(128, 'q')).c_str(), Timing{}, error));
  EXPECT_NE(error.find("at most 127"), std::string::npos) << error;
}

// A setting comes back in its message as the user can read it: control characters would
// retitle and clear the terminal, and a value of 64 KiB would fill it.
TEST(PrinterSetting, MessageShowsTheSettingEscapedAndCut) {
  test::TempDir dir;
  const std::string file = dir / "out\x1b[2J";
  std::ofstream(file) << "";
  const std::string shown_file = dir / "out\\x1b[2J";
  const std::string give =
      ": give a device path (/dev/usb/lp0), file:PATH, socket://HOST[:PORT], tcp:HOST:PORT, cups:[QUEUE][@SERVER] or "
      "a CUPS queue's name";
  const std::string give_tcp = ": give tcp:HOST:PORT or tcp:[IPv6]:PORT, such as tcp:192.168.1.20:9100";
  struct Case {
    std::string setting;
    std::string message;
  };
  const Case cases[] = {
      {"\x1b]0;pwned\a\x1b[2J", "ZOKPRINT_PRINTER=\\x1b]0;pwned\\x07\\x1b[2J is not a printer" + give},
      {std::string(65536, 'x'),
       "ZOKPRINT_PRINTER=" + std::string(200, 'x') + "... (65536 bytes) is not a printer" + give},
      {"\xff\xfe", "ZOKPRINT_PRINTER=\\xff\\xfe is not a printer" + give},
      {"tcp:\x1b[2J", "ZOKPRINT_PRINTER=tcp:\\x1b[2J: no port is given" + give_tcp},
      {"tcp:[\x1b]:1", "ZOKPRINT_PRINTER=tcp:[\\x1b]:1: \"\\x1b\" in brackets is not an IPv6 address" + give_tcp},
      {"tcp:p:9\x1b", "ZOKPRINT_PRINTER=tcp:p:9\\x1b: the port \"9\\x1b\" is not a number from 1 to 65535" + give_tcp},
      {"tcp:p:" + std::string(300, '9'), "ZOKPRINT_PRINTER=tcp:p:" + std::string(194, '9') +
                                             "... (306 bytes): the port \"" + std::string(200, '9') +
                                             "... (300 bytes)\" is not a number from 1 to 65535" + give_tcp},
      {"cups:a\x1b",
       "ZOKPRINT_PRINTER=cups:a\\x1b: a queue name has no blanks or control characters: give cups:QUEUE or "
       "cups:QUEUE@SERVER, such as cups:epson or cups:epson@printhost:631"},
      {file,
       "ZOKPRINT_PRINTER=" + shown_file +
           " is a regular file, not a printer device; to print into a file, use ZOKPRINT_PRINTER=file:" + shown_file},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.substr(0, 80));
    std::string error;
    EXPECT_FALSE(open_printer(c.setting.c_str(), Timing{}, error));
    EXPECT_EQ(error, c.message);
  }
}

}  // namespace
}  // namespace zok
