// ZOKPRINT_TRACE=FILE: the bytes the terminal got and sent, and the printer's calls, in the
// order and at the moments they passed, as the panel ran.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "e2e/pty_panel.h"

namespace zok::test {
namespace {

using std::chrono::milliseconds;

struct TraceLine {
  double seconds;
  std::string what;
  std::string bytes;  // unescaped
};

std::string unescaped(const std::string& text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes += text[i];
    } else if (text.compare(i, 2, "\\\\") == 0) {
      bytes += '\\';
      ++i;
    } else {
      bytes += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 3;
    }
  }
  return bytes;
}

std::vector<TraceLine> read_trace(const std::string& path) {
  std::ifstream in(path);
  std::vector<TraceLine> lines;
  const std::regex form(R"(([0-9]+\.[0-9]{6}) ([a-z ]+):(?: ((?:[ -\[\]-~]|\\\\|\\x[0-9a-f]{2})+))?)");
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    EXPECT_TRUE(std::regex_match(line, m, form)) << "a line not in the trace's form: " << line;
    if (!m.empty()) lines.push_back({std::stod(m[1]), m[2], unescaped(m[3])});
  }
  return lines;
}

std::string all(const std::vector<TraceLine>& lines, const std::string& what) {
  std::string bytes;
  for (const TraceLine& line : lines)
    if (line.what == what) bytes += line.bytes;
  return bytes;
}

TEST(Trace, HoldsEveryByteOfTheTerminalAndEveryCallOnThePrinterInOrder) {
  const TempDir dir;
  const std::string path = dir / "trace";
  PtyPanel panel("", {}, {"ZOKPRINT_TRACE=" + path});
  ASSERT_TRUE(panel.wait_for("Master Control Center"));
  panel.program.type("I");  // Initialize: the readiness check, the reset, then ESC @
  ASSERT_TRUE(panel.wait_printed({27, '@'}));
  panel.program.type("\x1b");
  const auto exit = panel.program.wait_exit(milliseconds(20000));
  ASSERT_TRUE(exit);
  EXPECT_EQ(describe_status(exit->status), "exit 0");

  const std::vector<TraceLine> lines = read_trace(path);
  ASSERT_FALSE(lines.empty());
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_LE(lines[i - 1].seconds, lines[i].seconds) << "line " << i;

  // The terminal got what the panel wrote, all of it; it sent the keys typed and the
  // terminal's answers to the panel's questions.
  EXPECT_EQ(all(lines, "to terminal"), panel.program.output());
  EXPECT_EQ(std::regex_replace(all(lines, "from terminal"), std::regex("\x1b\\[[0-9;]*R"), ""), "I\x1b");

  // The printer: asked whether it is ready, reset, then each byte, each call with the status it gave
  // (the file printer is always ready: 0x90), and all of it after the key that asked for it.
  std::vector<std::string> calls;
  std::size_t key = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].what == "from terminal" && lines[i].bytes.find('I') != std::string::npos && key == lines.size())
      key = i;
    if (lines[i].what.find("printer") != std::string::npos) {
      EXPECT_GT(i, key) << "a printer call before the key";
      calls.push_back(lines[i].what + ":" + lines[i].bytes);
    }
  }
  const std::vector<std::string> expected = {
      "printer status:", "from printer:\x90", "printer reset:", "from printer:\x90",
      "to printer:\x1b", "from printer:\x90", "to printer:@",   "from printer:\x90"};
  EXPECT_EQ(calls, expected);
}

TEST(Trace, AFileThatCannotBeMadeIsToldBeforeTheScreenStarts) {
  PtyPanel panel("", {}, {"ZOKPRINT_TRACE=/nonexistent/folder/trace"});
  const auto exit = panel.program.wait_exit(milliseconds(20000));
  ASSERT_TRUE(exit);
  EXPECT_EQ(describe_status(exit->status), "exit 2");
  EXPECT_EQ(panel.program.output(),
            "zokprint: ZOKPRINT_TRACE=/nonexistent/folder/trace: No such file or directory\r\n");
}

}  // namespace
}  // namespace zok::test
