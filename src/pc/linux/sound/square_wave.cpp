#include "pc/linux/sound/square_wave.h"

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

std::int64_t SquareWave::first_sample_at(std::int64_t time_ns) const {
  if (time_ns <= origin_ns_) return 0;
  std::int64_t n = ((time_ns - origin_ns_) * sample_rate + ns_per_s - 1) / ns_per_s;
  while (n > 0 && moment_ns(n - 1) >= time_ns) --n;
  while (moment_ns(n) < time_ns) ++n;
  return n;
}

void SquareWave::change(const SpeakerChange& c) {
  if (changes_.empty()) change_at_ = first_sample_at(c.time_ns);
  changes_.push_back(c);
}

// Each sample's moment is known by its number, so the changes are found by sample number,
// and a divisor's step is worked out once, when it starts to sound. Between changes, at full
// gain or in silence, nothing varies but the phase: such a run of samples is rendered without
// looking for changes or fades at each.
void SquareWave::take_changes(std::int64_t n) {
  while (!changes_.empty() && n >= change_at_) {
    divisor_ = changes_.front().divisor;
    divisor_step_ = divisor_ == 0 ? 0.0 : pit_hz / divisor_ / sample_rate;
    changes_.pop_front();
    if (!changes_.empty()) change_at_ = first_sample_at(changes_.front().time_ns);
  }
}

void SquareWave::render_voice(std::span<std::int16_t> out) {
  const double step = voice_step_;
  const double gain = gain_;
  for (std::int16_t& sample : out) {
    // The falling edge's phase; plain arithmetic keeps the maths library out of the program.
    const double falling = phase_ < 0.5 ? phase_ + 0.5 : phase_ - 0.5;
    const double level = (phase_ < 0.5 ? 1.0 : -1.0) + blep(phase_, step) - blep(falling, step);
    const double scaled = level * gain * amplitude;
    sample = static_cast<std::int16_t>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
    phase_ += step;
    if (phase_ >= 1.0) phase_ -= 1.0;
  }
}

void SquareWave::render(std::span<std::int16_t> out) {
  constexpr double gain_step = 1.0 / ramp_samples;
  for (std::size_t i = 0; i < out.size();) {
    const std::int64_t n = next_;
    take_changes(n);
    // A tone above half the sample rate cannot be rendered; it is above hearing anyway.
    const bool audible = divisor_ != 0 && divisor_step_ < 0.5;
    if (audible && voice_divisor_ != divisor_) {
      voice_divisor_ = divisor_;
      voice_step_ = divisor_step_;
    }
    gain_ = audible ? std::min(1.0, gain_ + gain_step) : std::max(0.0, gain_ - gain_step);
    std::size_t run = 1;
    if (gain_ == 0 || gain_ == 1) {
      run = out.size() - i;
      if (!changes_.empty()) run = std::min(run, static_cast<std::size_t>(change_at_ - n));
    }
    next_ += static_cast<std::int64_t>(run);
    if (gain_ == 0) {
      std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(i), run, std::int16_t{0});
      i += run;
      continue;
    }
    render_voice(out.subspan(i, run));
    i += run;
  }
}

}  // namespace zok
