#pragma once

#include <cstdint>
#include <deque>
#include <span>

namespace zok {

// From time_ns on (monotonic clock), the speaker sounds a square wave of 1193180/divisor Hz,
// or is silent when divisor is 0.
struct SpeakerChange {
  std::int64_t time_ns;
  std::uint32_t divisor;
};

// The synthesizer: turns the timeline of speaker changes into 16-bit mono samples. Sample n
// stands for the moment origin + n/sample_rate, so the sound follows the program's clock,
// not the pace at which a device takes samples. The phase runs on across divisor changes and
// each tone fades in and out over a millisecond, so neither a change nor an end clicks.
class SquareWave {
 public:
  static constexpr int sample_rate = 48000;
  static constexpr int ramp_samples = sample_rate / 1000;
  static constexpr std::int16_t amplitude = 8192;  // a quarter of full scale

  explicit SquareWave(std::int64_t origin_ns) : origin_ns_(origin_ns) {}

  // Changes come in time order. One stamped before the samples already rendered (the program
  // ended in the middle of a wait whose sound was rendered ahead) takes effect at the first
  // sample not yet rendered: what is rendered stays as it is.
  void change(const SpeakerChange& c);
  // The number of samples whose moment is at or before time_ns.
  std::int64_t samples_until(std::int64_t time_ns) const;
  std::int64_t rendered() const { return next_; }
  // The moment sample n stands for.
  std::int64_t moment_ns(std::int64_t sample) const;
  // Renders the next out.size() samples.
  void render(std::span<std::int16_t> out);
  // Whether the speaker is silent from here on, its last fade included, until a new change.
  bool quiet() const { return changes_.empty() && divisor_ == 0 && gain_ == 0; }
  // Whether the last change is an off whose sound has still to end: the off itself, or its fade,
  // is still to be rendered.
  bool fading_out() const { return (changes_.empty() ? divisor_ : changes_.back().divisor) == 0 && !quiet(); }

 private:
  // The first sample at or after the moment of the next change.
  std::int64_t first_sample_at(std::int64_t time_ns) const;
  // Takes the changes due at sample n: what sounds from it, and the voice that fades.
  void take_changes(std::int64_t n);
  // Renders the voice at the present gain into these samples.
  void render_voice(std::span<std::int16_t> out);

  std::int64_t origin_ns_;
  std::int64_t next_ = 0;
  std::deque<SpeakerChange> changes_;
  std::int64_t change_at_ = 0;       // the sample from which the first of changes_ sounds
  std::uint32_t divisor_ = 0;        // what sounds at sample next_
  double divisor_step_ = 0;          // its phase step per sample, 0 for silence
  std::uint32_t voice_divisor_ = 0;  // the last divisor that sounded, which fades out
  double voice_step_ = 0;            // its phase step per sample
  double phase_ = 0;                 // in periods, 0 to 1; the first half is high
  double gain_ = 0;
};

}  // namespace zok
