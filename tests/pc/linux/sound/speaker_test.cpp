#include "pc/linux/sound/speaker.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <optional>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/sound_home.h"
#include "support/tone_analysis.h"

namespace zok {
namespace {

namespace fs = std::filesystem;

constexpr double pit_hz = 1193180.0;
constexpr std::int64_t tick_ns = 65536LL * 1'000'000'000 / 1193180;
constexpr std::uint16_t chirp[] = {700, 650, 600, 550, 500};

std::int64_t now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void sleep_until_ns(std::int64_t t) {
  const timespec ts{static_cast<time_t>(t / 1'000'000'000), static_cast<long>(t % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
  }
}

bool wait_until(const std::function<bool()>& condition, double timeout_s = 10) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::vector<std::string> other_threads() {
  std::vector<std::string> tids;
  for (const auto& entry : fs::directory_iterator("/proc/self/task")) {
    if (entry.path().filename() != std::to_string(getpid())) tids.push_back(entry.path().filename());
  }
  return tids;
}

// How often a thread of this process has been switched off its CPU (each wake-up is one).
std::uint64_t switches(const std::string& tid) {
  std::ifstream status("/proc/self/task/" + tid + "/status");
  std::uint64_t total = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.find("ctxt_switches:") != std::string::npos) total += std::stoull(line.substr(line.find(':') + 1));
  }
  return total;
}

// How often a thread of this process has gone to sleep: once each time it was woken.
std::uint64_t sleeps(const std::string& tid) {
  std::ifstream status("/proc/self/task/" + tid + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stoull(line.substr(line.find(':') + 1));
  }
  return 0;
}

// Whether a thread of this process sleeps (state S), as it does once it has nothing to do.
bool asleep(const std::string& tid) {
  std::ifstream stat("/proc/self/task/" + tid + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto end = line.rfind(')');
  return end != std::string::npos && line.compare(end + 1, 3, " S ") == 0;
}

// The playback thread, there and asleep: once it has gone to sleep (a loaded machine may take
// a while to let it finish closing the device), it does not wake for 300 ms.
void expect_one_thread_asleep() {
  const auto tids = other_threads();
  ASSERT_EQ(tids.size(), 1u);
  ASSERT_TRUE(wait_until([&] { return asleep(tids[0]); }));
  const std::uint64_t before = switches(tids[0]);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(switches(tids[0]), before) << "the playback thread woke while the speaker was silent";
}

// The chirp written to the ports as the program writes it, a tick a tone. Each write to
// port 0x61 is timed from before to after the call: the speaker takes its moment in between.
// A program that tells its waits, as the PC does, tells the speaker of each tick's wait as it
// begins, and of the wait for a key after the chirp.
enum class Waits { untold, told };
struct Window {
  std::int64_t from_ns, to_ns;
};
struct Played {
  std::vector<Window> on, off;  // each tone's start and end
  std::int64_t longest_call_ns = 0;
};
Played play_chirp(Speaker& speaker, const std::function<void()>& while_sounding = {}, Waits waits = Waits::untold) {
  Played played;
  auto timed = [&](std::vector<Window>& into, std::uint8_t value) {
    const std::int64_t before = now_ns();
    speaker.port_out(0x61, value);
    const std::int64_t after = now_ns();
    into.push_back({before, after});
    played.longest_call_ns = std::max(played.longest_call_ns, after - before);
  };
  std::int64_t next = now_ns();
  for (std::uint16_t divisor : chirp) {
    speaker.port_out(0x43, 0xB6);
    speaker.port_out(0x42, static_cast<std::uint8_t>(divisor & 0xFF));
    speaker.port_out(0x42, static_cast<std::uint8_t>(divisor >> 8));
    const std::uint8_t kept = speaker.port_in(0x61);
    timed(played.on, static_cast<std::uint8_t>(kept | 0x03));
    if (while_sounding) while_sounding();
    next += tick_ns;
    if (waits == Waits::told)
      speaker.waiting_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(next)));
    sleep_until_ns(next);
    timed(played.off, kept);
    EXPECT_EQ(speaker.port_in(0x61), kept);
  }
  if (waits == Waits::told) speaker.waiting();
  return played;
}

// Whether a span heard in the file matches the span between two port writes, within 2 ms.
testing::AssertionResult spans(double heard_s, const Window& from, const Window& to) {
  const double shortest = static_cast<double>(to.from_ns - from.to_ns) / 1e9 - 0.002;
  const double longest = static_cast<double>(to.to_ns - from.from_ns) / 1e9 + 0.002;
  if (heard_s >= shortest && heard_s <= longest) return testing::AssertionSuccess();
  return testing::AssertionFailure() << heard_s * 1000 << " ms heard, the ports say " << shortest * 1000 << " to "
                                     << longest * 1000 << " ms";
}

// One write of each tone as the program makes it, with the moment of its switch on or off.
std::int64_t switch_on(Speaker& speaker, std::uint16_t divisor) {
  speaker.port_out(0x43, 0xB6);
  speaker.port_out(0x42, static_cast<std::uint8_t>(divisor & 0xFF));
  speaker.port_out(0x42, static_cast<std::uint8_t>(divisor >> 8));
  const std::int64_t at = now_ns();
  speaker.port_out(0x61, 0x03);
  return at;
}
std::int64_t switch_off(Speaker& speaker) {
  const std::int64_t at = now_ns();
  speaker.port_out(0x61, 0x00);
  return at;
}
std::chrono::steady_clock::time_point steady(std::int64_t ns) {
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns));
}

// Checks the five tones against the moments the ports were written.
void expect_chirp(const test::Wav& wav, const Played& played) {
  ASSERT_EQ(wav.rate, 48000);
  const auto tones = test::find_tones(wav.samples, wav.rate);
  ASSERT_EQ(tones.size(), 5u) << test::describe(tones);
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(testing::Message() << "tone " << k << ", divisor " << chirp[k] << "\n" << test::describe(tones));
    const double want_hz = pit_hz / chirp[k];
    EXPECT_NEAR(tones[k].hz, want_hz, want_hz * 0.01);
    EXPECT_TRUE(spans(tones[k].end_s - tones[k].start_s, played.on[k], played.off[k])) << "length";
    EXPECT_TRUE(spans(tones[k].start_s - tones[0].start_s, played.on[0], played.on[k])) << "start";
  }
  // The sound runs a small constant delay behind the program.
  EXPECT_LT(tones[0].start_s, 0.1);
}

// ALSA reads its configuration from $HOME/.asoundrc: each test gets its own HOME, and
// alsa-lib, which keeps the configuration it read first, is made to read it again.
class SpeakerTest : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* home = std::getenv("HOME")) old_home_ = home;
    setenv("HOME", home_.path().c_str(), 1);
    snd_config_update_free_global();
  }
  void TearDown() override {
    if (old_home_) {
      setenv("HOME", old_home_->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
  }
  void asoundrc(const std::string& text) { home_.asoundrc(text); }
  // The default device writes what it plays to a WAV file and plays it on ALSA's null device.
  std::string wav_device() { return home_.record_wav(); }
  // Ends the speaker, which must take under half a second and leave no thread behind, and
  // gives what the device recorded, whole.
  test::Wav end_and_hear(std::unique_ptr<Speaker>& speaker, const std::string& wav) {
    const std::int64_t before = now_ns();
    speaker.reset();
    EXPECT_LT(now_ns() - before, 500'000'000);
    EXPECT_TRUE(other_threads().empty());
    test::Wav heard = test::read_wav(wav);
    EXPECT_TRUE(heard.complete);
    return heard;
  }

  test::SoundHome home_;
  std::optional<std::string> old_home_;
  // Shorter than the program's: the device is held 120 ms, the end waits 200 ms for a device
  // that hangs.
  const Timing timing_ = [] {
    Timing t;
    t.sound_hold = std::chrono::milliseconds(120);
    t.sound_end_wait = std::chrono::milliseconds(200);
    return t;
  }();
};

TEST_F(SpeakerTest, ChirpReachesTheDeviceOnTheProgramsClockAndTheDeviceClosesWhenSilent) {
  const std::string wav = wav_device();
  auto speaker = Speaker::open(timing_);
  EXPECT_TRUE(other_threads().empty());
  const Played played = play_chirp(*speaker, [&] { EXPECT_EQ(other_threads().size(), 1u); });
  // A moment after the speaker falls silent the device is closed (the file's header is
  // written at close), while the program runs on; the playback thread stays, asleep.
  ASSERT_TRUE(wait_until([&] { return test::read_wav(wav).complete; }));
  const double silent_for_s = static_cast<double>(now_ns() - played.off.back().to_ns) / 1e9;
  EXPECT_GT(silent_for_s, 0.1);  // the device is held for timing_.sound_hold
  const test::Wav heard = test::read_wav(wav);
  EXPECT_TRUE(heard.complete);
  expect_chirp(heard, played);
  EXPECT_LT(played.longest_call_ns, 200'000'000);
  expect_one_thread_asleep();

  // The next tones open the device again, from the same thread.
  const auto thread = other_threads();
  const Played again = play_chirp(*speaker, [&] { EXPECT_EQ(other_threads(), thread); });
  speaker.reset();
  expect_chirp(test::read_wav(wav), again);
}

// Told of each wait, the playback thread renders each tone as its wait begins and sleeps until
// the next: it wakes once a tone, as the program's wait begins, then for the off after the last
// and to close the device after the hold. The tones are as ever. A loaded machine may add
// wake-ups to a chirp (the program late for its promise, the mutex taken while the other
// holds it), never take one away: of three chirps at most, one shows the bound.
TEST_F(SpeakerTest, ToldWaitsWakeThePlaybackThreadOnceATone) {
  const std::string wav = wav_device();
  auto speaker = Speaker::open(timing_);
  std::string thread;
  std::string counts;  // each chirp's wake-ups from its second tone to the close
  for (int round = 0; round < 3; ++round) {
    std::vector<std::uint64_t> at_tone;  // the thread's sleeps before each tone's wait is told
    const Played played = play_chirp(
        *speaker,
        [&] {
          if (thread.empty()) thread = other_threads().at(0);
          at_tone.push_back(sleeps(thread));
        },
        Waits::told);
    ASSERT_TRUE(wait_until([&] { return test::read_wav(wav).complete; }));
    expect_one_thread_asleep();
    expect_chirp(test::read_wav(wav), played);
    // Each tone but the first, which the start of the thread or of the device may share with
    // another wake-up, wakes the thread once, when its wait is told: four tones, the off, the
    // close.
    bool once_a_tone = true;
    for (int k = 1; k < 4; ++k) once_a_tone = once_a_tone && at_tone[k + 1] - at_tone[k] <= 1;
    const std::uint64_t woken = sleeps(thread) - at_tone[1];
    counts += " " + std::to_string(woken);
    if (once_a_tone && woken <= 6) return;
  }
  ADD_FAILURE() << "no chirp woke the playback thread once a tone; wake-ups from the second tone on:" << counts;
}

TEST_F(SpeakerTest, EndingRightAfterAChirpLetsItPlayOut) {
  const std::string wav = wav_device();
  auto speaker = Speaker::open(timing_);
  const Played played = play_chirp(*speaker);
  expect_chirp(end_and_hear(speaker, wav), played);
}

// A program that ends in the middle of a tone's wait leaves what was queued to play, and no more:
// the tone goes on to the end of its wait, as rendered, and the end does not wait for more.
TEST_F(SpeakerTest, EndingInTheMiddleOfAToldWaitEndsWithWhatIsQueued) {
  const std::string wav = wav_device();
  auto speaker = Speaker::open(timing_);
  const std::int64_t on = switch_on(*speaker, 600);
  speaker->waiting_until(steady(on + tick_ns));
  sleep_until_ns(on + tick_ns / 2);
  const std::int64_t before = now_ns();
  const test::Wav heard = end_and_hear(speaker, wav);
  const auto tones = test::find_tones(heard.samples, heard.rate);
  ASSERT_EQ(tones.size(), 1u) << test::describe(tones);
  EXPECT_NEAR(tones[0].hz, pit_hz / 600, pit_hz / 600 * 0.01);
  EXPECT_GE(tones[0].end_s - tones[0].start_s, static_cast<double>(before - on) / 1e9 - 0.002);
  EXPECT_LE(tones[0].end_s - tones[0].start_s, static_cast<double>(tick_ns) / 1e9 + 0.002);
}

// A tone that comes while the sound of the one before still plays keeps the silence the program
// made between them, though the thread has rendered the first one's end and gone quiet.
TEST_F(SpeakerTest, ToneSoonAfterAnotherKeepsTheSilenceBetween) {
  const std::string wav = wav_device();
  auto speaker = Speaker::open(timing_);
  const std::int64_t first_on = switch_on(*speaker, 600);
  speaker->waiting_until(steady(first_on + tick_ns));
  sleep_until_ns(first_on + tick_ns);
  const std::int64_t first_off = switch_off(*speaker);
  speaker->waiting();
  sleep_until_ns(first_off + 10'000'000);
  const std::int64_t second_on = switch_on(*speaker, 500);
  speaker->waiting_until(steady(second_on + tick_ns));
  sleep_until_ns(second_on + tick_ns);
  switch_off(*speaker);
  speaker.reset();
  const test::Wav heard = test::read_wav(wav);
  const auto tones = test::find_tones(heard.samples, heard.rate);
  ASSERT_EQ(tones.size(), 2u) << test::describe(tones);
  EXPECT_NEAR(tones[1].start_s - tones[0].end_s, static_cast<double>(second_on - first_off) / 1e9, 0.002)
      << test::describe(tones);
}

TEST_F(SpeakerTest, PlaybackThreadLeavesSignalsToTheProgram) {
  wav_device();
  auto speaker = Speaker::open(timing_);
  play_chirp(*speaker, [&] {
    const auto tids = other_threads();
    ASSERT_EQ(tids.size(), 1u);
    std::ifstream status("/proc/self/task/" + tids[0] + "/status");
    std::string line;
    std::uint64_t blocked = 0;
    while (std::getline(status, line)) {
      if (line.rfind("SigBlk:", 0) == 0) blocked = std::stoull(line.substr(7), nullptr, 16);
    }
    for (int signal : {SIGHUP, SIGINT, SIGTERM, SIGTSTP, SIGWINCH, SIGCONT, SIGPIPE}) {
      EXPECT_TRUE(blocked & (1ULL << (signal - 1))) << "signal " << signal;
    }
  });
}

// With no device to be had, the tones take their time in silence, the program never waits on
// audio, and alsa-lib's complaints stay off the terminal.
TEST_F(SpeakerTest, NoDeviceIsSilentAndShowsNothing) {
  asoundrc("pcm.!default { type plug slave.pcm \"zok_no_such_device\" }\n");
  const std::string errors = home_ / "stderr";
  fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  ASSERT_GE(saved, 0);
  const int sink = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(sink, 0);
  dup2(sink, STDERR_FILENO);
  close(sink);
  Played played;
  {
    auto speaker = Speaker::open(timing_);
    played = play_chirp(*speaker);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    expect_one_thread_asleep();
  }
  fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::stringstream shown;
  shown << std::ifstream(errors).rdbuf();
  EXPECT_EQ(shown.str(), "");
  EXPECT_LT(played.longest_call_ns, 200'000'000);
  EXPECT_NEAR(static_cast<double>(played.off.back().to_ns - played.on.front().from_ns) / 1e9, 5.0 * tick_ns / 1e9,
              0.05);
}

// A device that hangs in its open (here a file plugin writing to a FIFO nobody reads) holds
// neither the tones' timing nor the end of the program.
TEST_F(SpeakerTest, HangingDeviceNeverHoldsTheProgram) {
  const std::string fifo = home_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  asoundrc("pcm.!default { type file slave.pcm \"null\" file \"" + fifo + "\" format \"wav\" }\n");
  auto speaker = Speaker::open(timing_);
  const Played played = play_chirp(*speaker);
  EXPECT_LT(played.longest_call_ns, 200'000'000);
  EXPECT_NEAR(static_cast<double>(played.off.back().to_ns - played.on.front().from_ns) / 1e9, 5.0 * tick_ns / 1e9,
              0.05);
  const std::int64_t before = now_ns();
  speaker.reset();
  EXPECT_LT(now_ns() - before, 2'000'000'000);

  // A reader lets the device open; the thread left behind plays out and ends.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_TRUE(wait_until([&] {
    char buffer[65536];
    while (::read(reader, buffer, sizeof buffer) > 0) {
    }
    return other_threads().empty();
  }));
  close(reader);
}

}  // namespace
}  // namespace zok
