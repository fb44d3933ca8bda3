/*
 * Finds steady tones in recorded sound by timing where the wave changes sign. read_wav supplies
 * samples and their rate; find_tones cuts them at the zero crossings into half periods and joins
 * loud neighbours of nearly equal length; describe prints the tones found. Times are in seconds
 * from the first sample.
 */
#include "support/tone_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace zok::test {

std::vector<double> zero_crossings(std::span<const std::int16_t> samples, int rate) {
  std::vector<double> crossings;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    const double a = samples[i - 1];
    const double b = samples[i];
    // The crossing is placed on a straight line between the two samples: from -100 to 300 it lies
    // a quarter of the way. Zero counts as positive, so digital silence has no crossings.
    if ((a < 0) != (b < 0)) crossings.push_back((static_cast<double>(i - 1) + a / (a - b)) / rate);
  }
  return crossings;
}

std::vector<HeardTone> find_tones(std::span<const std::int16_t> samples, int rate) {
  int peak = 0;
  for (std::int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  const std::vector<double> c = zero_crossings(samples, rate);
  auto loud = [&](std::size_t k) {
    auto from = static_cast<std::size_t>(std::ceil(c[k] * rate));
    auto to = std::min(samples.size(), static_cast<std::size_t>(c[k + 1] * rate) + 1);
    int most = 0;
    for (std::size_t i = from; i < to; ++i) most = std::max(most, std::abs(static_cast<int>(samples[i])));
    // Loud means reaching at least half of the whole recording's peak.
    return 2 * most >= peak;
  };
  std::vector<HeardTone> tones;
  std::size_t first = 0;  // the run's first half period
  std::size_t count = 0;  // its length in half periods
  auto close_run = [&] {
    if (count >= 2) {
      const double start = c[first];
      const double end = c[first + count];
      // Two half periods make a period: 20 of them in 0.01 s give 1000 Hz. A single half period is
      // no tone.
      tones.push_back({start, end, static_cast<double>(count) / (2 * (end - start))});
    }
    count = 0;
  };
  for (std::size_t k = 0; k + 1 < c.size(); ++k) {
    if (!loud(k)) {
      close_run();
      continue;
    }
    const double half = c[k + 1] - c[k];
    // Compared with the half period just before: after 1 ms, anything from 0.97 to 1.03 ms
    // continues the run. A misfit ends the run and starts the next one itself.
    if (count > 0 && std::abs(half - (c[k] - c[k - 1])) > 0.03 * (c[k] - c[k - 1])) close_run();
    if (count == 0) first = k;
    ++count;
  }
  // A tone that lasts to the final crossing has nothing after it to close its run.
  close_run();
  return tones;
}

Wav read_wav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Wav wav;
  auto u32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  // A file that cannot be read arrives here empty and gives a Wav without samples.
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return wav;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const std::uint32_t size = u32(at + 4);
    if (id == "fmt " && at + 16 <= bytes.size()) {
      wav.rate = static_cast<int>(u32(at + 12));
    } else if (id == "data") {
      const std::size_t available = bytes.size() - (at + 8);
      wav.complete = size == available && u32(4) == bytes.size() - 8;
      // A data size of 0 is taken to mean everything up to the end of the file, and a larger size
      // than the file holds is cut to what is there.
      const std::size_t length = std::min<std::size_t>(size == 0 ? available : size, available) / 2;
      wav.samples.resize(length);
      std::memcpy(wav.samples.data(), bytes.data() + at + 8, length * 2);
      break;
    }
    // Chunks are padded to an even length, so a size of 5 advances by 14.
    at += 8 + size + (size & 1);
  }
  return wav;
}

std::string describe(const std::vector<HeardTone>& tones) {
  std::ostringstream out;
  for (const HeardTone& t : tones) {
    out << "  " << t.start_s * 1000 << " ms to " << t.end_s * 1000 << " ms: " << t.hz << " Hz (divisor "
        << 1193180 / t.hz << ")\n";
  }
  return out.str();
}

}  // namespace zok::test
