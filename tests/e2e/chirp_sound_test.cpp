// The chirp as the user hears it: re-Initialize in the real program, with ALSA's default
// device writing what it plays to a WAV file.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "e2e/tmux_session.h"
#include "support/sound_home.h"
#include "support/tone_analysis.h"

namespace zok::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double pit_hz = 1193180.0;
constexpr std::uint16_t chirp[] = {700, 650, 600, 550, 500};

// A HOME whose default sound device writes a WAV file, and a printer file in it.
class ChirpSound : public testing::Test {
 protected:
  std::vector<std::string> env() const { return {home_.env(), "ZOKPRINT_PRINTER=file:" + home_ / "printer"}; }

  // Polls until the condition holds or the timeout passes.
  static bool wait_until(const std::function<bool()>& condition, double timeout_s = 10) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(timeout_s);
    while (!condition()) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  SoundHome home_;
  const std::string wav_ = home_.record_wav();
};

TEST_F(ChirpSound, ReInitializePlaysTheFiveRisingTones) {
  TmuxSession s(env());
  ASSERT_TRUE(s.wait_for("re-Initialize")) << s.screen();
  s.text("I");
  // Half a second after the chirp the device is closed, which completes the file, while the
  // panel runs on.
  ASSERT_TRUE(wait_until([&] { return read_wav(wav_).complete; })) << s.screen();
  s.keys("Escape");
  EXPECT_EQ(s.wait_exit(), 0);

  const Wav wav = read_wav(wav_);
  ASSERT_EQ(wav.rate, 48000);
  const std::vector<HeardTone> tones = find_tones(wav.samples, wav.rate);
  ASSERT_FALSE(tones.empty());
  // The first tone lasts only until the next clock tick: when that came within a millisecond
  // it is too short to measure, and the sound begins with the second.
  const bool first_too_short =
      tones.size() == 4 && std::abs(tones[0].hz - pit_hz / chirp[1]) < pit_hz / chirp[1] * 0.01;
  if (first_too_short) {
    const auto sound = std::find_if(wav.samples.begin(), wav.samples.end(), [](std::int16_t x) { return x != 0; });
    EXPECT_LT(tones[0].start_s - static_cast<double>(sound - wav.samples.begin()) / wav.rate, 0.002) << describe(tones);
  }
  const int skipped = first_too_short ? 1 : 0;
  ASSERT_EQ(tones.size() + skipped, 5u) << describe(tones);
  for (int k = skipped; k < 5; ++k) {
    SCOPED_TRACE(testing::Message() << "tone " << k << "\n" << describe(tones));
    const HeardTone& tone = tones[k - skipped];
    const double length_s = tone.end_s - tone.start_s;
    // A first tone of a few half periods is measured less closely.
    const double within = k == 0 && length_s < 0.002 ? 0.03 : 0.01;
    EXPECT_NEAR(tone.hz, pit_hz / chirp[k], pit_hz / chirp[k] * within);
    // Back to back, each after the first about a tick long.
    if (k > 0) {
      if (k > skipped) {
        EXPECT_NEAR(tone.start_s, tones[k - skipped - 1].end_s, 0.002);
      }
      EXPECT_NEAR(length_s, 65536 / pit_hz, 0.015);
    }
  }
}

TEST_F(ChirpSound, SigtermDuringTheChirpEndsTheProgramAtOnce) {
  TmuxSession s(env());
  ASSERT_TRUE(s.wait_for("re-Initialize")) << s.screen();
  const int pid = s.pid();
  s.text("I");
  // Sound has reached the device: the chirp is playing.
  ASSERT_TRUE(wait_until([&] {
    std::error_code ec;
    return fs::file_size(wav_, ec) > 44 + 2 * 48000 / 10 && !ec;
  }));
  const auto sent = Clock::now();
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_NE(s.wait_exit(5), -1);
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - sent).count(), 1.0);
}

}  // namespace
}  // namespace zok::test
