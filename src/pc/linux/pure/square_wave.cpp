#include "pc/linux/pure/square_wave.h"

#include <algorithm>

namespace zok {

namespace {
constexpr double pit_hz = 1193180.0;
constexpr std::int64_t ns_per_s = 1'000'000'000;

// The polynomial band-limited step: the correction near an edge at phase 0 that keeps the
// square wave's harmonics from folding back below the sample rate as audible whistles.
double blep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}
}  // namespace

std::int64_t SquareWave::moment_ns(std::int64_t sample) const { return origin_ns_ + sample * ns_per_s / sample_rate; }

std::int64_t SquareWave::samples_until(std::int64_t time_ns) const {
  if (time_ns < origin_ns_) return 0;
  return ((time_ns - origin_ns_ + 1) * sample_rate + ns_per_s - 1) / ns_per_s;
}

void SquareWave::render(std::span<std::int16_t> out) {
  constexpr double gain_step = 1.0 / ramp_samples;
  for (std::int16_t& sample : out) {
    const std::int64_t now = moment_ns(next_++);
    while (!changes_.empty() && changes_.front().time_ns <= now) {
      divisor_ = changes_.front().divisor;
      changes_.pop_front();
    }
    const double dt = divisor_ == 0 ? 0.0 : pit_hz / divisor_ / sample_rate;
    // A tone above half the sample rate cannot be rendered; it is above hearing anyway.
    const bool audible = divisor_ != 0 && dt < 0.5;
    if (audible) voice_divisor_ = divisor_;
    gain_ = audible ? std::min(1.0, gain_ + gain_step) : std::max(0.0, gain_ - gain_step);
    if (gain_ == 0) {
      sample = 0;
      continue;
    }
    const double step = pit_hz / voice_divisor_ / sample_rate;
    // The falling edge's phase; plain arithmetic keeps the maths library out of the program.
    const double falling = phase_ < 0.5 ? phase_ + 0.5 : phase_ - 0.5;
    const double level = (phase_ < 0.5 ? 1.0 : -1.0) + blep(phase_, step) - blep(falling, step);
    const double scaled = level * gain_ * amplitude;
    sample = static_cast<std::int16_t>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
    phase_ += step;
    if (phase_ >= 1.0) phase_ -= 1.0;
  }
}

}  // namespace zok
