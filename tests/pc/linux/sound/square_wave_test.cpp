#include "pc/linux/sound/square_wave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "support/tone_analysis.h"

namespace zok {
namespace {

using test::find_tones;
using test::zero_crossings;

constexpr int rate = SquareWave::sample_rate;
constexpr double pit_hz = 1193180.0;
constexpr double tick_s = 65536.0 / pit_hz;
constexpr std::uint32_t chirp[] = {700, 650, 600, 550, 500};
constexpr double chirp_start_s = 0.010;
constexpr double gap_s = 5e-6;  // the program switches the speaker off and at once on between tones

std::int64_t ns(double seconds) { return std::llround(seconds * 1e9); }
double boundary_s(int k) { return chirp_start_s + k * tick_s; }

// The chirp as the program plays it, one tick a tone from chirp_start_s, rendered in pieces
// of the given sizes in turn.
std::vector<std::int16_t> render_chirp(std::vector<std::size_t> pieces = {4096}) {
  SquareWave wave(0);
  for (int k = 0; k < 5; ++k) {
    if (k > 0) wave.change({ns(boundary_s(k)), 0});
    wave.change({ns(boundary_s(k) + (k > 0 ? gap_s : 0)), chirp[k]});
  }
  wave.change({ns(boundary_s(5)), 0});
  std::vector<std::int16_t> samples(static_cast<std::size_t>(wave.samples_until(ns(boundary_s(5) + 0.020))));
  for (std::size_t at = 0, i = 0; at < samples.size(); ++i) {
    const std::size_t n = std::min(pieces[i % pieces.size()], samples.size() - at);
    wave.render(std::span(samples).subspan(at, n));
    at += n;
  }
  return samples;
}

TEST(SquareWave, ChirpTonesHaveTheirPitchAndTicks) {
  const std::vector<std::int16_t> samples = render_chirp();
  const auto tones = find_tones(samples, rate);
  ASSERT_EQ(tones.size(), 5u) << test::describe(tones);
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(testing::Message() << "tone " << k << ", divisor " << chirp[k] << "\n" << test::describe(tones));
    const double want_hz = pit_hz / chirp[k];
    EXPECT_NEAR(tones[k].hz, want_hz, want_hz * 0.01);
    EXPECT_NEAR(tones[k].start_s, boundary_s(k), 0.001);
    EXPECT_NEAR(tones[k].end_s - tones[k].start_s, tick_s, 0.002);
  }
}

TEST(SquareWave, PhaseRunsOnAcrossDivisorChanges) {
  const std::vector<std::int16_t> samples = render_chirp();
  const std::vector<double> c = zero_crossings(samples, rate);
  for (int k = 1; k < 5; ++k) {
    SCOPED_TRACE(testing::Message() << "boundary " << k);
    const double b = boundary_s(k);
    const auto after = std::upper_bound(c.begin(), c.end(), b);
    ASSERT_TRUE(after - c.begin() >= 2 && c.end() - after >= 2);
    const double old_half = 0.5 / (pit_hz / chirp[k - 1]);
    const double new_half = 0.5 / (pit_hz / chirp[k]);
    // The half period before, the one that spans the change and the one after: a phase that
    // restarted at the change would make the spanning one too short or too long.
    EXPECT_NEAR(after[-1] - after[-2], old_half, old_half * 0.03);
    EXPECT_GE(after[0] - after[-1], new_half * 0.97);
    EXPECT_LE(after[0] - after[-1], old_half * 1.03);
    EXPECT_NEAR(after[1] - after[0], new_half, new_half * 0.03);
  }
}

TEST(SquareWave, SilentOutsideTheChirpAndFadingAtItsEnds) {
  const std::vector<std::int16_t> samples = render_chirp();
  const SquareWave clock(0);
  const auto on = static_cast<std::size_t>(clock.samples_until(ns(chirp_start_s) - 1));
  const auto off = static_cast<std::size_t>(clock.samples_until(ns(boundary_s(5)) - 1));
  constexpr int ramp = SquareWave::ramp_samples;
  constexpr int a = SquareWave::amplitude;
  for (std::size_t i = 0; i < on; ++i) ASSERT_EQ(samples[i], 0) << "sample " << i;
  for (std::size_t i = off + ramp; i < samples.size(); ++i) ASSERT_EQ(samples[i], 0) << "sample " << i;
  for (int j = 0; j < ramp; ++j) {
    EXPECT_LE(std::abs(samples[on + j]), a * (j + 1) / ramp + 1) << "fade in, sample " << j;
    EXPECT_LE(std::abs(samples[off + j]), a * (ramp - 1 - j) / ramp + 1) << "fade out, sample " << j;
  }
  const auto loudest = *std::max_element(samples.begin() + on, samples.begin() + off,
                                         [](std::int16_t x, std::int16_t y) { return std::abs(x) < std::abs(y); });
  EXPECT_EQ(std::abs(loudest), a);
}

TEST(SquareWave, RenderingInPiecesGivesTheSameSamples) {
  EXPECT_EQ(render_chirp({1, 7, 480, 333, 2}), render_chirp({1 << 20}));
}

TEST(SquareWave, QuietOnlyOnceTheLastFadeIsRendered) {
  SquareWave wave(0);
  std::vector<std::int16_t> samples(100);
  EXPECT_TRUE(wave.quiet());
  wave.change({0, 600});
  EXPECT_FALSE(wave.quiet());
  wave.change({ns(0.0015), 0});
  wave.render(samples);  // sample 99 is at 2.06 ms: the fade that began at 1.5 ms is not done
  EXPECT_FALSE(wave.quiet());
  wave.render(samples);
  EXPECT_TRUE(wave.quiet());
}

// Until the last fade is rendered after an off, and only then: the speaker's thread renders that
// far before it leaves a silent speaker.
TEST(SquareWave, FadingOutFromTheOffUntilItsFadeIsRendered) {
  SquareWave wave(0);
  std::vector<std::int16_t> samples(100);
  EXPECT_FALSE(wave.fading_out());
  wave.change({0, 600});
  wave.render(samples);
  EXPECT_FALSE(wave.fading_out());
  wave.change({ns(0.0025), 0});
  EXPECT_TRUE(wave.fading_out());  // the off is at sample 120, not rendered yet
  wave.render(samples);            // to sample 199: the fade from sample 120 runs to 167
  EXPECT_TRUE(wave.quiet());
  EXPECT_FALSE(wave.fading_out());
  wave.change({ns(0.0050), 600});
  wave.change({ns(0.0051), 0});
  wave.render(std::span(samples).first(30));  // to sample 229: the tone at 240 and its off are to come
  EXPECT_TRUE(wave.fading_out());
}

// A change stamped before the samples already rendered (the program ended in the middle of a
// wait that was rendered ahead) sounds as one stamped at the first sample not yet rendered.
TEST(SquareWave, LateChangeSoundsFromTheFirstSampleNotRendered) {
  struct Case {
    std::uint32_t before, after;
    std::int64_t stamp_ns;
  };
  const Case cases[] = {
      {600, 0, ns(0.010)},
      {0, 600, ns(0.010)},
      {600, 500, ns(0.010)},
      {600, 0, 0},
  };
  constexpr std::size_t block = rate / 50;  // 20 ms rendered before the late change
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.before << " then " << c.after << " stamped at " << c.stamp_ns << " ns");
    SquareWave late(0);
    SquareWave on_time(0);
    std::vector<std::int16_t> heard(2 * block);
    std::vector<std::int16_t> want(2 * block);
    late.change({0, c.before});
    on_time.change({0, c.before});
    late.render(std::span(heard).first(block));
    on_time.render(std::span(want).first(block));
    late.change({c.stamp_ns, c.after});
    on_time.change({late.moment_ns(block), c.after});
    late.render(std::span(heard).subspan(block));
    on_time.render(std::span(want).subspan(block));
    EXPECT_EQ(heard, want);
  }
}

TEST(SquareWave, ToneAboveHalfTheSampleRateIsSilent) {
  SquareWave wave(0);
  wave.change({0, 2});  // 596590 Hz
  std::vector<std::int16_t> samples(480);
  wave.render(samples);
  EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](std::int16_t s) { return s == 0; }));
}

TEST(SquareWave, SampleMomentsFollowTheClock) {
  const SquareWave wave(5'000);
  EXPECT_EQ(wave.samples_until(4'999), 0);
  EXPECT_EQ(wave.samples_until(5'000), 1);  // sample 0 is at the origin
  EXPECT_EQ(wave.samples_until(5'000 + 20'832), 1);
  EXPECT_EQ(wave.samples_until(5'000 + 20'833), 2);  // sample 1 is at 1/48000 s, rounded down
  EXPECT_EQ(wave.samples_until(5'000 + 1'000'000'000), rate + 1);
}

}  // namespace
}  // namespace zok
