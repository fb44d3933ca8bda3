#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zok::test {

// Where a run of samples crosses zero, in seconds from its first sample, each crossing placed
// between its two samples by linear interpolation.
std::vector<double> zero_crossings(std::span<const std::int16_t> samples, int rate);

// A steady tone heard in a run of samples, in seconds from its first sample.
struct HeardTone {
  double start_s;
  double end_s;
  double hz;
};
// The tones: runs of loud half periods (at least half the peak) in which each half period
// is within 3% of the one before; a change of pitch or a pause starts a new tone. Runs of
// fewer than two half periods are no tone.
std::vector<HeardTone> find_tones(std::span<const std::int16_t> samples, int rate);

// A 16-bit mono PCM WAV file: its samples and rate. The data runs to the end of the file
// when the header's length was never filled in.
struct Wav {
  int rate = 0;
  std::vector<std::int16_t> samples;
  bool complete = false;  // the header's data length matches the file
};
Wav read_wav(const std::string& path);

// The tones as text, each with the divisor its frequency comes from, for failure messages.
std::string describe(const std::vector<HeardTone>& tones);

}  // namespace zok::test
