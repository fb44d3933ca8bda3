// Several printers at once for --status and --send, each on a simulated PC of its own.
#include "app/fleet.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "pc/sim/sim_pc.h"

namespace zok {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Hands the argument back unchanged, as no test here looks at how an error message shows it.
std::string shown(std::string_view argument) { return std::string(argument); }

// Printers named a, b, c... on simulated PCs; each given status is its printer's.
struct Fleet {
  // The PCs are all made before the first address is taken. Adding them one by one could move them
  // and leave the printers pointing at their old places.
  explicit Fleet(std::initializer_list<std::uint8_t> statuses) : pcs(statuses.size()) {
    std::size_t i = 0;
    for (std::uint8_t status : statuses) {
      SimPc& pc = pcs[i];
      pc.status = status;
      // The index moves on only here, after pcs[i] was used, so the first PC gets the name a.
      const std::string name(1, static_cast<char>('a' + i++));
      // The name is captured by value because the local string ends with the loop pass. The PC is
      // captured by reference, so the state is read from it at each call.
      printers.push_back({&pc,
                          {[name] { return name; },
                           [&pc] { return std::string(pc.status == bios_status::ready ? "ready" : "off line"); },
                           [] { return true; }}});
    }
  }
  std::vector<SimPc> pcs;
  std::vector<FleetPrinter> printers;
};

constexpr std::uint8_t off_line = bios_status::not_busy;  // not selected

TEST(Fleet, StatusHasALineOrAnObjectForEachPrinterInOrderAndZeroOnlyWhenAllAreReady) {
  Fleet mixed({bios_status::ready, off_line, bios_status::ready});
  std::string out;
  EXPECT_EQ(fleet_status(mixed.printers, false, out), 1);
  EXPECT_EQ(out, "a: ready\nb: off line\nc: ready\n");
  // The same string is used again without clearing it. The lines of the call before have to be
  // gone, or the text would not parse as JSON.
  EXPECT_EQ(fleet_status(mixed.printers, true, out), 1);
  EXPECT_EQ(nlohmann::json::parse(out), nlohmann::json::parse(R"([
      {"printer": "a", "ready": true, "reason": "ready", "transport": "none"},
      {"printer": "b", "ready": false, "reason": "off line", "transport": "none"},
      {"printer": "c", "ready": true, "reason": "ready", "transport": "none"}])"));

  Fleet ready({bios_status::ready, bios_status::ready});
  EXPECT_EQ(fleet_status(ready.printers, false, out), 0);
  // One printer: one object, as --status --json has always written.
  Fleet one({off_line});
  EXPECT_EQ(fleet_status(one.printers, true, out), 1);
  EXPECT_TRUE(nlohmann::json::parse(out).is_object()) << out;
}

TEST(Fleet, SendGivesTheCommandsToEveryPrinterThatIsReadyAndTellsEachOne) {
  std::vector<ChosenCommand> chosen;
  std::string error;
  // Without the chosen commands the sends below would prove nothing, hence the ASSERT.
  ASSERT_TRUE(choose_commands(std::vector<std::string>{"condensed-on", "spacing-n/216=24"}, shown, chosen, error));
  // 15 is condensed-on; 27, '3', 24 is spacing-n/216 with its number 24.
  const Bytes bytes = {15, 27, '3', 24};

  Fleet mixed({bios_status::ready, off_line, bios_status::ready});
  std::string out;
  std::string err;
  // The printer that is off line makes the status 1 but does not stop the round: c comes after b
  // and still gets all the bytes.
  EXPECT_EQ(fleet_send(mixed.printers, chosen, 0, false, out, err), 1);
  EXPECT_EQ(mixed.pcs[0].printed(), bytes);
  EXPECT_EQ(mixed.pcs[1].printed(), Bytes{});
  EXPECT_EQ(mixed.pcs[2].printed(), bytes);
  EXPECT_EQ(out, "a: sent\nc: sent\n");
  EXPECT_EQ(err, "zokprint: b: off line\n");

  Fleet ready({bios_status::ready, bios_status::ready});
  EXPECT_EQ(fleet_send(ready.printers, chosen, 0, false, out, err), 0);
  EXPECT_EQ(out, "a: sent\nb: sent\n");
  // The string still held the message about b, so this also shows that a new send starts with
  // empty output.
  EXPECT_EQ(err, "");
  // One printer is silent when it took everything, as --send has always been.
  Fleet one({bios_status::ready});
  EXPECT_EQ(fleet_send(one.printers, chosen, 0, false, out, err), 0);
  EXPECT_EQ(one.pcs[0].printed(), bytes);
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace zok
