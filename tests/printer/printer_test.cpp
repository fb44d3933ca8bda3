/*
 * Runs the readiness check, the re-initialize command and the chirp against a simulated PC whose
 * printer statuses, key presses and ticks are set beforehand. A status other than 0x90 brings up
 * an error box, a key closes it and the printer is asked again; once it is ready the command
 * initialises it, sends two bytes and sounds five tones. Some tests call these steps directly on a
 * Panel, which needs screen_init before a box can be drawn, and others go through run_program with
 * Esc as the last key.
 */
#include <gtest/gtest.h>

#include "app/program.h"
#include "pc/keys.h"
#include "pc/sim/sim_pc.h"
#include "printer/chirp.h"
#include "printer/printer_port.h"
#include "printer/reinitialize.h"
#include "support/screen_fixture.h"

namespace zok {
namespace {

using Kind = SimPc::Event::Kind;

// The chirp as heard: five rising tones back to back, one tick each from `start`.
std::vector<SimPc::Tone> chirp_from(std::uint64_t start) {
  std::vector<SimPc::Tone> tones;
  std::uint64_t t = start;
  // The divisors fall as the pitch rises: 1193180 / 700 is about 1705 Hz, 1193180 / 500 about 2386
  // Hz.
  for (std::uint16_t divisor :
       {std::uint16_t{700}, std::uint16_t{650}, std::uint16_t{600}, std::uint16_t{550}, std::uint16_t{500}}) {
    // A tone ends on the tick where the next begins, so chirp_from(7) gives 700 over 7-8 and ends
    // with 500 over 11-12.
    tones.push_back({divisor, t, t + 1});
    ++t;
  }
  return tones;
}

// An error box rings the bell once as it opens, so the BEL characters written count the boxes; one
// that could not open adds none.
int boxes_shown(const SimPc& pc) {
  return static_cast<int>(std::count(pc.stdout_text().begin(), pc.stdout_text().end(), '\a'));
}

TEST(ReadinessCheck, OnlyExactly0x90IsReady) {
  struct Case {
    std::uint8_t status;
    bool ready;
  };
  constexpr Case cases[] = {{0x90, true},  {0xD0, false}, {0x10, false}, {0x98, false},
                            {0x00, false}, {0x91, false}, {0xB0, false}, {0x80, false}};
  for (const Case& c : cases) {
    SimPc pc;
    Panel p(pc);
    screen_init(p);
    // When the statuses given here are used up the simulated printer reports ready, which is why a
    // bad one costs exactly two reads.
    pc.printer_statuses({c.status});
    pc.key_at(1, key::esc);  // closes a box if one shows
    prn_wait_ready(p);
    EXPECT_EQ(boxes_shown(pc), c.ready ? 0 : 1) << std::hex << int(c.status);
    EXPECT_EQ(pc.status_reads(), c.ready ? 1 : 2) << std::hex << int(c.status);
  }
}

TEST(ReadinessCheck, APrinterReadyAfterKBoxesGivesKBoxesThenTheBytesAndTheChirpOnce) {
  for (int k = 0; k <= 4; ++k) {
    SimPc pc;
    for (int i = 0; i < k; ++i) pc.printer_statuses({0x10});
    pc.keys({key::for_char('i')});
    // Box i opens at tick i and takes the key of tick i + 1. For k = 4 the blanks come at ticks 1
    // to 4, and the Esc at tick 100 is still unread when the chirp is over.
    for (int i = 0; i < k; ++i) pc.key_at(static_cast<std::uint64_t>(i + 1), key::for_char(' '));
    pc.key_at(100, key::esc);
    run_program(pc);
    EXPECT_EQ(boxes_shown(pc), k);
    EXPECT_EQ(pc.status_reads(), k + 1);
    EXPECT_EQ(pc.printed(), (std::vector<std::uint8_t>{0x1B, 0x40}));
    EXPECT_EQ(pc.tones().size(), 5u);
    EXPECT_EQ(pc.keys_left(), 0u);
  }
}

TEST(ReadinessCheck, AKeyTypedBeforeTheBoxDoesNotCloseIt) {
  SimPc pc;
  Panel p(pc);
  screen_init(p);
  pc.printer_statuses({0x00});
  // Were these two not thrown away when the box opens, Enter would close it at tick 0 instead of
  // tick 5.
  pc.keys({key::enter, key::esc});  // typed ahead
  pc.key_at(5, key::for_char('k'));
  prn_wait_ready(p);
  EXPECT_EQ(pc.status_reads(), 2);
  EXPECT_EQ(pc.now(), 5u);  // the box waited for the key pressed while it was shown
}

TEST(ReadinessCheck, ABoxThatCannotOpenPollsThePrinterWithoutWaitingForKeys) {
  SimPc pc;
  Panel p(pc);
  screen_init(p);
  pc.printer_statuses({0x08, 0x08, 0x08});
  // Set after screen_init, so that the failures meet just the box's window. The three bad statuses
  // and the ready one after them make four reads.
  pc.mem_fails = [](std::size_t) { return true; };
  prn_wait_ready(p);
  EXPECT_EQ(pc.status_reads(), 4);
  EXPECT_EQ(boxes_shown(pc), 0);
}

TEST(ReInitialize, ChecksInitialisesSendsEscAtThenChirps) {
  SimPc pc;
  Panel p(pc);
  screen_init(p);
  reinitialize_printer(p);
  std::vector<Kind> order;
  for (const auto& e : pc.events()) {
    // Runs of one kind are folded into one entry, so the two bytes sent and the 25 port writes
    // compare as single steps.
    if (order.empty() || order.back() != e.kind) order.push_back(e.kind);
  }
  EXPECT_EQ(order, (std::vector<Kind>{Kind::printer_status, Kind::printer_init, Kind::printer_send, Kind::port_out}));
  EXPECT_EQ(pc.printed(), (std::vector<std::uint8_t>{0x1B, 0x40}));
  EXPECT_EQ(pc.tones(), chirp_from(0));
}

TEST(Chirp, FiveRisingTonesOfOneTickEachProgrammedThroughTheTimer) {
  SimPc pc;
  Panel p(pc);
  screen_init(p);
  pc.tick_wait(7);
  done_chirp(p);
  EXPECT_EQ(pc.tones(), chirp_from(7));
  // Each tone: control word, divisor low and high byte, speaker on, speaker off again.
  std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;
  for (const auto& e : pc.events()) writes.emplace_back(e.value, e.data);
  // Five writes for each of five tones; the exact count also shows that the chirp logs no other
  // event.
  ASSERT_EQ(writes.size(), 25u);
  const std::pair<std::uint16_t, std::uint8_t> first[] = {
      {0x43, 0xB6}, {0x42, 0xBC}, {0x42, 0x02}, {0x61, 0x33}, {0x61, 0x30}};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(writes[i], first[i]) << i;
  // Index tone * 5 + 4 is the last write of a tone: 4, 9, 14, 19, 24. 0x30 is 0x33 with the two
  // speaker bits cleared and the others kept.
  for (int tone = 0; tone < 5; ++tone) EXPECT_EQ(writes[tone * 5 + 4].second, 0x30) << "port 0x61 after tone " << tone;
  EXPECT_EQ(pc.port61(), 0x30);
}

TEST(Chirp, TickDelayOfZeroReturnsAtOnceAndOfOneAtTheNextTick) {
  SimPc pc;
  Panel p(pc);
  pc.tick_wait(3);
  tick_delay(p, 0);
  EXPECT_EQ(pc.now(), 3u);
  tick_delay(p, 1);
  EXPECT_EQ(pc.now(), 4u);
  // The delay counts from the current tick, so this one ends at 65539.
  tick_delay(p, 65535);
  EXPECT_EQ(pc.now(), 4u + 65535u);
}

TEST(Chirp, AKeyTypedDuringTheChirpIsActedOnAfterTheCommand) {
  SimPc pc;
  pc.keys({key::for_char('I')});
  pc.key_at(2, key::down);  // pressed while the third tone sounds
  pc.key_at(50, key::esc);
  std::uint64_t down_read_at = 0;
  std::size_t events_before_down = 0;
  pc.on_event = [&](const SimPc::Event& e) {
    // The hook notes the tick and the size of the log at the moment Down is read; more than 25
    // events by then means the chirp's port writes were all done.
    if (e.kind == Kind::key_read && e.value == key::down) {
      down_read_at = e.tick;
      events_before_down = pc.events().size();
    }
  };
  run_program(pc);
  EXPECT_EQ(pc.tones(), chirp_from(0));
  EXPECT_EQ(down_read_at, 5u);  // read once the chirp had ended
  EXPECT_GT(events_before_down, 25u);
}

}  // namespace
}  // namespace zok
