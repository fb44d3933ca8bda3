// --json: the command line's answers as JSON documents, read back with a JSON parser.
#include "app/json_output.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace zok {
namespace {

using nlohmann::json;
using namespace std::string_literals;

TEST(JsonOutput, AnyTextComesBackAsItWasGiven) {
  // The s suffix keeps the text with a NUL inside whole, where a plain literal would end at the
  // NUL. The UTF-8 literal is split before its e, which would otherwise count as another hex digit
  // of \x9f.
  const std::string texts[] = {
      "",
      "plain",
      "a \"quoted\" name",
      "back\\slash",
      "control \x01\x1f\n\t\r and NUL \0 end"s,
      "\\x1b[2J as a message shows ESC",
      "UTF-8: Gr\xc3\xbc\xc3\x9f"
      "e \xe2\x82\xac",
      "\x7f",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(testing::PrintToString(text));
    const std::string quoted = json_string(text);
    EXPECT_EQ(json::parse(quoted).get<std::string>(), text);
    // The cast matters where char is signed: the UTF-8 byte 0xC3 would be negative there and fail
    // the comparison.
    for (char c : quoted) EXPECT_GE(static_cast<unsigned char>(c), 0x20u) << "a raw control character";
  }
}

// Puts the text list together again from the JSON fields and compares it as a whole, so the two
// forms cannot differ in content or order.
TEST(JsonOutput, TheListHasEveryCommandWithTheFieldsOfTheTextList) {
  const json list = json::parse(command_list_json());
  const std::vector<ListedCommand> commands = listed_commands();
  ASSERT_TRUE(list.is_array());
  ASSERT_EQ(list.size(), commands.size());
  std::string lines;
  for (const json& c : list) {
    // Exactly the seven fields read below; an eighth would go unnoticed in the comparison of the
    // lines.
    ASSERT_EQ(c.size(), 7u) << c.dump();
    // A command that takes no number has a null range, which the text list writes as "-".
    const std::string range = c["range"].is_null() ? "-" : c["range"].get<std::string>();
    lines += c["name"].get<std::string>() + "\t" + c["menu"].get<std::string>() + "\t" + c["label"].get<std::string>() +
             "\t" + c["hot_key"].get<std::string>() + "\t" + c["bytes_hex"].get<std::string>() + "\t" +
             c["bytes_mnemonics"].get<std::string>() + "\t" + range + "\n";
  }
  EXPECT_EQ(lines, command_list());
  // These two go by position, so a change in the order of the menus can break them although the
  // list is right.
  EXPECT_EQ(list[3]["range"], "0-255");  // spacing-n/216
  EXPECT_TRUE(list[0]["range"].is_null());
}

TEST(JsonOutput, APrinterIsItsNameReadinessReasonAndTransport) {
  struct Case {
    PrinterReport report;
    const char* transport;
  };
  const Case cases[] = {
      {{"/dev/usb/lp0", false, "off or not there"}, "device"},
      {{"file:/tmp/\"fx\".prn", true, "ready"}, "file"},
      {{"socket://[::1]:9100", false, "no answer"}, "socket"},
      {{"tcp:127.0.0.1:9100", false, "refused"}, "socket"},
      {{"cups:epson", false, "off line: queue stopped, reasons: paused"}, "cups"},
      {{"no printer", false, "none was found"}, "none"},
  };
  std::vector<PrinterReport> reports;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report.printer);
    const std::string text = printer_json(c.report);
    // The first newline has to be the last character, so the document is one line and ends with a
    // newline.
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line";
    const json printer = json::parse(text);
    EXPECT_EQ(printer, (json{{"printer", c.report.printer},
                             {"ready", c.report.ready},
                             {"reason", c.report.reason},
                             {"transport", c.transport}}));
    reports.push_back(c.report);
  }
  const json printers = json::parse(printers_json(reports, 2));
  ASSERT_EQ(printers.size(), reports.size());
  for (std::size_t i = 0; i < printers.size(); ++i) {
    EXPECT_EQ(printers[i]["printer"], reports[i].printer);
    // The second argument of printers_json is the index of the printer in use, so only the third
    // entry is marked.
    EXPECT_EQ(printers[i]["used"], i == 2);
  }
  // With no printers the index points at nothing, and the result is still an array, not null.
  EXPECT_EQ(json::parse(printers_json({}, 0)), json::array());
}

}  // namespace
}  // namespace zok
