/*
 * Runs the whole program against a scripted simulated PC and turns what happened into values a
 * test can compare. Keys are queued first; during the run each key wait adds a screen copy, and
 * the PC logs its events. Afterwards the screens become text for comparison, while the event log
 * is checked for the bytes, their order and the tones.
 */
#include "program_run.h"

#include <algorithm>
#include <cstdio>

#include "app/program.h"
#include "pc/cp437.h"

namespace zok::test {

ProgramRun::ProgramRun() {
  // The hook holds this object's address, so a ProgramRun must stay where it was built. Screens
  // are stored by value, so later drawing does not alter them.
  pc.on_key_wait = [this] { screens.push_back(pc.video()); };
}

// A failed ASSERT leaves only this function; the calling test goes on.
void ProgramRun::run() { ASSERT_EQ(run_program(pc), 0); }

std::string bar_text(const Video& video) {
  std::string text;
  for (int row = 0; row < video.rows(); ++row) {
    for (int col = 0; col < video.cols(); ++col) {
      if (video.at(row, col).attr == 0x4F) text += static_cast<char>(video.at(row, col).ch);
    }
  }
  return text;
}

std::string dump_outside(const Video& video, int top, int left, int bottom, int right) {
  auto inside = [&](int row, int col) { return row >= top && row <= bottom && col >= left && col <= right; };
  std::string text;
  std::string attrs;
  for (int row = 0; row < video.rows(); ++row) {
    for (int col = 0; col < video.cols(); ++col) {
      // The bounds are inclusive. Masked cells all become the same '#' and 00, so two dumps keep
      // their layout and differ only outside the rectangle.
      const Cell cell = inside(row, col) ? Cell{'#', 0} : video.at(row, col);
      text += cp437_to_utf8(cell.ch);
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", cell.attr);
      attrs += hex;
    }
    text += '\n';
    attrs += '\n';
  }
  return text + attrs;
}

std::string dump(const Video& video) {
  const CursorShape shape = video.cursor_shape();
  // Rows and columns start at 0, so the -1 rectangle masks nothing.
  return dump_outside(video, -1, -1, -1, -1) + "cursor " + std::to_string(video.cursor_row()) + "," +
         std::to_string(video.cursor_col()) + " shape " + std::to_string(shape.start) + "-" + std::to_string(shape.end);
}

std::vector<SimPc::Tone> chirp_from(std::uint64_t tick) {
  std::vector<SimPc::Tone> tones;
  constexpr std::uint16_t divisors[] = {700, 650, 600, 550, 500};
  for (std::uint16_t divisor : divisors) {
    // Tones follow without a gap: from tick 100 the first spans 100-101 and the last 104-105. A
    // smaller divisor gives a higher pitch.
    tones.push_back({divisor, tick, tick + 1});
    ++tick;
  }
  return tones;
}

::testing::AssertionResult sent_once(const SimPc& pc, const std::vector<std::uint8_t>& bytes, bool chirp) {
  using Kind = SimPc::Event::Kind;
  if (pc.printed() != bytes) {
    std::string got;
    for (std::uint8_t b : pc.printed()) got += " " + std::to_string(b);
    return ::testing::AssertionFailure() << "the printer got" << got;
  }
  if (pc.status_reads() != 1) return ::testing::AssertionFailure() << pc.status_reads() << " status reads";
  const auto& events = pc.events();
  auto first_send =
      std::find_if(events.begin(), events.end(), [](const auto& e) { return e.kind == Kind::printer_send; });
  auto status =
      std::find_if(events.begin(), events.end(), [](const auto& e) { return e.kind == Kind::printer_status; });
  if (status > first_send) return ::testing::AssertionFailure() << "a byte went out before the status was read";
  auto last_send =
      std::find_if(events.rbegin(), events.rend(), [](const auto& e) { return e.kind == Kind::printer_send; });
  auto first_port = std::find_if(events.begin(), events.end(), [](const auto& e) { return e.kind == Kind::port_out; });
  // base() of the reverse iterator points just past the last send, so a port write at that
  // position is still in order.
  if (first_port != events.end() && first_port < last_send.base())
    return ::testing::AssertionFailure() << "the speaker sounded before the last byte";
  const auto tones = pc.tones();
  if (!chirp) {
    if (!tones.empty()) return ::testing::AssertionFailure() << tones.size() << " tones, none expected";
    return ::testing::AssertionSuccess();
  }
  // The chirp must begin in the tick of the last byte. Stepping back from base() needs at least
  // one send, so bytes must not be empty here.
  const std::uint64_t start = (last_send.base() - 1)->tick;
  if (tones != chirp_from(start)) {
    std::string got;
    for (const auto& t : tones)
      got += " " + std::to_string(t.divisor) + "@" + std::to_string(t.start_tick) + "-" + std::to_string(t.end_tick);
    return ::testing::AssertionFailure() << "tones" << got;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace zok::test
