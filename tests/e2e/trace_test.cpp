// ZOKPRINT_TRACE=FILE: the bytes the terminal got and sent, and the printer's calls, in the
// order and at the moments they passed, as the panel ran.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/pty_panel.h"
#include "e2e/zokprint_run.h"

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

// A line of the trace: seconds with six decimals, a space, what passed, a colon, and a space
// before the bytes when there are any; the bytes printable ASCII but for escapes.
bool read_line(const std::string& line, TraceLine& out) {
  const std::size_t space = line.find(' ');
  const std::size_t colon = line.find(':');
  if (space == std::string::npos || colon == std::string::npos || colon < space) return false;
  const std::string seconds = line.substr(0, space);
  const std::size_t point = seconds.find('.');
  if (point == std::string::npos || seconds.size() - point != 7) return false;
  for (const char c : seconds)
    if (c != '.' && (c < '0' || c > '9')) return false;
  out.seconds = std::stod(seconds);
  out.what = line.substr(space + 1, colon - space - 1);
  if (colon + 1 == line.size()) return true;
  if (line[colon + 1] != ' ' || colon + 2 == line.size()) return false;
  const std::string text = line.substr(colon + 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] < 0x20 || text[i] > 0x7e) return false;
    if (text[i] != '\\') continue;
    const bool hex = text.compare(i, 2, "\\x") == 0 && i + 3 < text.size() &&
                     std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
                     std::isxdigit(static_cast<unsigned char>(text[i + 3]));
    if (!hex && text.compare(i, 2, "\\\\") != 0) return false;
    i += hex ? 3 : 1;
  }
  out.bytes = unescaped(text);
  return true;
}

std::vector<TraceLine> read_trace(const std::string& path) {
  std::ifstream in(path);
  std::vector<TraceLine> lines;
  std::string line;
  while (std::getline(in, line)) {
    TraceLine read;
    EXPECT_TRUE(read_line(line, read)) << "a line not in the trace's form: " << line;
    lines.push_back(read);
  }
  return lines;
}

// The bytes without the terminal's answers to the cursor's question (ESC [ row ; col R).
std::string without_cursor_reports(std::string bytes) {
  for (std::size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at)) {
    std::size_t end = at + 2;
    while (end < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';')) ++end;
    if (end < bytes.size() && bytes[end] == 'R')
      bytes.erase(at, end + 1 - at);
    else
      ++at;
  }
  return bytes;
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
  EXPECT_EQ(without_cursor_reports(all(lines, "from terminal")), "I\x1b");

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

// Several printers driven at once: each is named in the trace by its place among the -P
// options, with its own calls in order.
TEST(Trace, NamesEachOfSeveralPrintersByItsPlace) {
  const TempDir dir;
  const Ran ran =
      run_zokprint(dir, {"-P", "file:" + dir / "a.prn", "-P", "file:" + dir / "b.prn", "--send", "form-feed"},
                   {"ZOKPRINT_TRACE=" + dir / "trace"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  const std::vector<TraceLine> lines = read_trace(dir / "trace");
  for (const std::string printer : {"printer 1", "printer 2"}) {
    SCOPED_TRACE(printer);
    std::vector<std::string> calls;
    for (const TraceLine& line : lines)
      if (line.what.ends_with(printer) || line.what.starts_with(printer)) calls.push_back(line.what + ":" + line.bytes);
    const std::vector<std::string> expected = {printer + " status:", "from " + printer + ":\x90",
                                               "to " + printer + ":\f", "from " + printer + ":\x90"};
    EXPECT_EQ(calls, expected);
  }
  EXPECT_EQ(lines.size(), 8u);
}

}  // namespace
}  // namespace zok::test
