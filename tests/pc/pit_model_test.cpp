#include "pc/pit_model.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/sim/sim_pc.h"

namespace zok {
namespace {

struct Write {
  std::uint16_t port;
  std::uint8_t value;
  bool changes;            // whether what is heard changes with this write
  std::uint32_t sounding;  // the divisor heard after it, 0 for silence
};

struct Case {
  const char* name;
  std::vector<Write> writes;
};

// The program's tone (control word 0xB6, count low then high, both speaker bits on, then the
// kept value back) and the ways the ports can differ from it.
const Case cases[] = {
    {"one tone of the chirp",
     {{0x43, 0xB6, false, 0},
      {0x42, 0xBC, false, 0},
      {0x42, 0x02, false, 0},
      {0x61, 0x33, true, 700},
      {0x61, 0x30, true, 0}}},
    {"the gate alone or the speaker alone is silent",
     {{0x43, 0xB6, false, 0},
      {0x42, 0xF4, false, 0},
      {0x42, 0x01, false, 0},
      {0x61, 0x31, false, 0},
      {0x61, 0x32, false, 0},
      {0x61, 0xF3, true, 500},
      {0x61, 0xF3, false, 500}}},
    {"a count of 0 is 65536",
     {{0x43, 0xB6, false, 0}, {0x42, 0, false, 0}, {0x42, 0, false, 0}, {0x61, 0x03, true, 65536}}},
    {"the speaker bits on before the count: sound once the high byte is in",
     {{0x61, 0x03, false, 0}, {0x43, 0xB6, false, 0}, {0x42, 0x58, false, 0}, {0x42, 0x02, true, 600}}},
    {"a new count while sounding: the control word stops the counter until the count is whole",
     {{0x43, 0xB6, false, 0},
      {0x42, 0xBC, false, 0},
      {0x42, 0x02, false, 0},
      {0x61, 0x03, true, 700},
      {0x43, 0xB6, true, 0},
      {0x42, 0x8A, false, 0},
      {0x42, 0x02, true, 650}}},
    {"a control word for channel 0 leaves channel 2's byte order alone",
     {{0x43, 0xB6, false, 0},
      {0x42, 0x26, false, 0},
      {0x43, 0x36, false, 0},
      {0x42, 0x02, false, 0},
      {0x61, 0x03, true, 550}}},
    {"low byte only access",
     {{0x43, 0x96, false, 0}, {0x42, 0xC8, false, 0}, {0x61, 0x03, true, 200}, {0x42, 0x64, true, 100}}},
    {"high byte only access", {{0x43, 0xA6, false, 0}, {0x42, 0x02, false, 0}, {0x61, 0x03, true, 512}}},
};

TEST(PitModel, HearsWhatThePortsSay) {
  for (const Case& c : cases) {
    PitModel pit;
    for (std::size_t i = 0; i < c.writes.size(); ++i) {
      const Write& w = c.writes[i];
      EXPECT_EQ(pit.port_out(w.port, w.value), w.changes) << c.name << ", write " << i;
      EXPECT_EQ(pit.sounding_divisor(), w.sounding) << c.name << ", write " << i;
    }
  }
}

TEST(PitModel, Port61ReadsBackWhatWasWritten) {
  PitModel pit;
  const std::uint8_t before = pit.port_in(0x61);
  pit.port_out(0x61, static_cast<std::uint8_t>(before | 0x03));
  EXPECT_EQ(pit.port_in(0x61), before | 0x03);
  pit.port_out(0x61, before);
  EXPECT_EQ(pit.port_in(0x61), before);
  pit.port_out(0x61, 0xC3);
  EXPECT_EQ(pit.port_in(0x61), 0xC3);
}

// The simulated PC hears the port writes through the same model: each write below comes at
// its own tick (write i at tick i), and the tones are what the timer plays.
TEST(PitModel, TheSimulatedPcsTonesComeFromIt) {
  struct PortWrite {
    std::uint16_t port;
    std::uint8_t value;
  };
  struct ToneCase {
    const char* name;
    std::vector<PortWrite> writes;
    std::vector<SimPc::Tone> tones;
  };
  const ToneCase tone_cases[] = {
      {"one tone of the chirp", {{0x43, 0xB6}, {0x42, 0xBC}, {0x42, 0x02}, {0x61, 0x33}, {0x61, 0x30}}, {{700, 3, 4}}},
      {"a count of 0 is 65536", {{0x43, 0xB6}, {0x42, 0}, {0x42, 0}, {0x61, 0x03}, {0x61, 0x00}}, {{65536, 3, 4}}},
      {"low byte only access: every byte is a whole count",
       {{0x43, 0x96}, {0x42, 0xC8}, {0x61, 0x03}, {0x42, 0x64}, {0x61, 0x00}},
       {{200, 2, 3}, {100, 3, 4}}},
      {"high byte only access", {{0x43, 0xA6}, {0x42, 0x02}, {0x61, 0x03}, {0x61, 0x00}}, {{512, 2, 3}}},
      {"a new count while sounding: silent until the count is whole",
       {{0x43, 0xB6}, {0x42, 0xBC}, {0x42, 0x02}, {0x61, 0x03}, {0x43, 0xB6}, {0x42, 0x8A}, {0x42, 0x02}, {0x61, 0x00}},
       {{700, 3, 4}, {650, 6, 7}}},
      {"no count written: the speaker bits alone are silent", {{0x61, 0x03}, {0x61, 0x00}}, {}},
  };
  for (const ToneCase& c : tone_cases) {
    SimPc pc;
    for (std::size_t i = 0; i < c.writes.size(); ++i) {
      pc.tick_wait(i);
      pc.port_out(c.writes[i].port, c.writes[i].value);
    }
    EXPECT_EQ(pc.tones(), c.tones) << c.name;
  }
}

}  // namespace
}  // namespace zok
