#include "pc/linux/sound/speaker.h"

#include <malloc.h>
#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "pc/linux/pure/square_wave.h"
#include "pc/linux/sound/alsa_library.h"
#include "pc/pit_model.h"

namespace zok {

namespace {

constexpr std::int64_t ns_per_ms = 1'000'000;
// The sound runs this far behind the program: the samples queued ahead of the device's play
// position, enough to ride out a late wake-up of the playback thread on a loaded machine.
constexpr std::int64_t lead_ns = 60 * ns_per_ms;
// How often a sounding device is topped up: two thirds of the lead, which leaves 20 ms for a
// late wake-up. Each top-up costs a wake-up, and a chirp was mostly wake-ups. The speaker's
// changes do not wake the thread while it sounds: each is stamped with its moment and
// rendered at the next top-up.
constexpr auto wake_period = std::chrono::milliseconds(40);
// At the end of the program the device stays open until what was queued has played.
constexpr std::int64_t final_hold_ns = lead_ns + 10 * ns_per_ms;
constexpr unsigned buffer_us = 120'000;
// The samples rendered at one go, in a buffer made once: a wake-up's worth and more.
constexpr std::size_t chunk_samples = SquareWave::sample_rate / 50;

std::int64_t now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::chrono::steady_clock::time_point steady_at(std::int64_t ns) {
  return std::chrono::steady_clock::now() + std::chrono::nanoseconds(ns - now_ns());
}

// What the program and its playback thread share. Each change is stamped with the clock while
// the mutex is held, so a change the thread has not seen is always later than the moment up
// to which the thread has rendered.
struct Timeline {
  explicit Timeline(std::int64_t hold) : hold_ns(hold) {}
  // How long the device stays open after the speaker falls silent, so that the tones of one
  // command after another do not reopen it each time. The thread sleeps through it: a tone
  // that comes meanwhile wakes it, or the end of it, to close the device.
  const std::int64_t hold_ns;
  std::mutex mutex;
  std::condition_variable wake;      // to the thread: a change of the speaker, or the end
  std::condition_variable finished;  // to the program: the thread has stopped
  std::deque<SpeakerChange> changes;
  std::int64_t last_change_ns = 0;
  bool running = false;   // the playback thread runs; only the thread clears it, as its last step
  bool sounding = false;  // the thread tops the device up and needs no wake-up for a change
  bool ending = false;
};

// ALSA's default device, opened without blocking so that a missing card or server fails at
// once; nothing when there is none, or no alsa-lib.
snd_pcm_t* open_device(const AlsaLibrary* alsa) {
  if (alsa == nullptr) return nullptr;
  snd_pcm_t* pcm = nullptr;
  if (alsa->snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return nullptr;
  bool ready = alsa->snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                                        SquareWave::sample_rate, 1, buffer_us) == 0;
  // snd_pcm_set_params starts the stream only once the buffer is full, which would add its
  // whole length to the delay: start with the first samples instead.
  snd_pcm_sw_params_t* sw = nullptr;
  ready = ready && alsa->snd_pcm_sw_params_malloc(&sw) == 0;
  ready = ready && alsa->snd_pcm_sw_params_current(pcm, sw) == 0 &&
          alsa->snd_pcm_sw_params_set_start_threshold(pcm, sw, 1) == 0 && alsa->snd_pcm_sw_params(pcm, sw) == 0;
  alsa->snd_pcm_sw_params_free(sw);
  if (!ready) {
    alsa->snd_pcm_close(pcm);
    return nullptr;
  }
  return pcm;
}

// Hands samples to the device without waiting. Samples a full device cannot take are dropped,
// so that the sound never falls further behind the program; after an underrun the lead is
// queued again as silence. A device that fails is closed and the rest is silent.
void write_samples(const AlsaLibrary* alsa, snd_pcm_t*& pcm, std::span<const std::int16_t> samples) {
  while (pcm != nullptr && !samples.empty()) {
    const snd_pcm_sframes_t n = alsa->snd_pcm_writei(pcm, samples.data(), samples.size());
    if (n == -EAGAIN) return;
    if (n == -EPIPE || n == -ESTRPIPE) {
      if (alsa->snd_pcm_recover(pcm, static_cast<int>(n), 1) == 0) {
        const std::vector<std::int16_t> lead(
            static_cast<std::size_t>(lead_ns * SquareWave::sample_rate / 1'000'000'000));
        alsa->snd_pcm_writei(pcm, lead.data(), lead.size());
        continue;
      }
    }
    if (n < 0) {
      alsa->snd_pcm_close(pcm);
      pcm = nullptr;
      return;
    }
    samples = samples.subspan(static_cast<std::size_t>(n));
  }
}

// The playback thread, from the first tone to the end of the program. While the speaker
// sounds it tops the device up every wake period; once it is silent the thread sleeps until
// the next change, or the end of the hold, when it closes the device and sleeps until the next
// change alone. No ALSA call is made with the mutex held, so a device that hangs holds this
// thread alone.
void play(const std::shared_ptr<Timeline>& t) {
  const AlsaLibrary* alsa = nullptr;
  snd_pcm_t* pcm = nullptr;
  std::optional<SquareWave> wave;
  std::vector<std::int16_t> samples(chunk_samples);
  std::unique_lock lock(t->mutex);
  for (;;) {
    const auto changed = [&] { return !t->changes.empty() || t->ending; };
    if (t->changes.empty() && (!wave || wave->quiet())) {
      if (pcm == nullptr) {
        if (t->ending) break;
        t->wake.wait(lock, changed);
        continue;
      }
      const std::int64_t until = t->last_change_ns + (t->ending ? final_hold_ns : t->hold_ns);
      if (now_ns() < until) {
        t->wake.wait_until(lock, steady_at(until), [&] {
          return !t->changes.empty() || (t->ending && until - t->last_change_ns > final_hold_ns);
        });
        continue;
      }
      lock.unlock();
      alsa->snd_pcm_close(pcm);
      pcm = nullptr;
      wave.reset();
      lock.lock();
      continue;
    }
    // A tone after silence starts a new stretch of samples, the lead behind it.
    if (!wave || wave->quiet()) wave.emplace(t->changes.front().time_ns - lead_ns);
    for (; !t->changes.empty(); t->changes.pop_front()) wave->change(t->changes.front());
    const std::int64_t now = now_ns();
    lock.unlock();
    if (pcm == nullptr) {
      alsa = alsa_library();
      pcm = open_device(alsa);
    }
    for (std::int64_t due = wave->samples_until(now); wave->rendered() < due;) {
      const auto n = static_cast<std::size_t>(std::min<std::int64_t>(due - wave->rendered(), chunk_samples));
      wave->render(std::span(samples.data(), n));
      write_samples(alsa, pcm, std::span<const std::int16_t>(samples.data(), n));
    }
    if (!wave->quiet()) {
      // Nothing but the next top-up is waited for: a plain sleep, which costs one system
      // call where a timed wait on the condition costs two or three.
      lock.lock();
      t->sounding = true;
      lock.unlock();
      std::this_thread::sleep_for(wake_period);
      lock.lock();
      t->sounding = false;
    } else {
      lock.lock();
    }
  }
  t->running = false;
  t->finished.notify_all();
}

class AlsaSpeaker final : public Speaker {
 public:
  explicit AlsaSpeaker(const Timing& timing)
      : timeline_(std::make_shared<Timeline>(std::chrono::nanoseconds(timing.sound_hold).count())),
        end_wait_(timing.sound_end_wait) {}

  ~AlsaSpeaker() override {
    std::unique_lock lock(timeline_->mutex);
    if (model_.sounding_divisor() != 0) push(SpeakerChange{now_ns(), 0});
    timeline_->ending = true;
    timeline_->wake.notify_all();
    const bool stopped = timeline_->finished.wait_for(lock, end_wait_, [this] { return !timeline_->running; });
    lock.unlock();
    if (!thread_.joinable()) return;
    // The thread shares the timeline, so one stuck in a device may be left to the exit.
    if (stopped) {
      thread_.join();
    } else {
      thread_.detach();
    }
  }

  void port_out(std::uint16_t port, std::uint8_t value) override {
    if (!model_.port_out(port, value)) return;
    std::unique_lock lock(timeline_->mutex);
    const std::uint32_t divisor = model_.sounding_divisor();
    if (!timeline_->running && divisor == 0) return;
    push(SpeakerChange{now_ns(), divisor});
    if (timeline_->running) {
      const bool asleep = !timeline_->sounding;
      lock.unlock();
      if (asleep) timeline_->wake.notify_one();
      return;
    }
    timeline_->running = true;
    lock.unlock();
    start_thread();
  }

  std::uint8_t port_in(std::uint16_t port) override { return model_.port_in(port); }

 private:
  void push(const SpeakerChange& change) {
    timeline_->changes.push_back(change);
    timeline_->last_change_ns = change.time_ns;
  }

  // Signals go to the program's own thread, where its handlers expect them; the playback
  // thread blocks them all.
  void start_thread() {
    // The thread's few allocations (alsa-lib's) share the program's heap: an arena of its
    // own would keep over 100 KiB resident for them.
    mallopt(M_ARENA_MAX, 1);
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    try {
      thread_ = std::thread(play, timeline_);
    } catch (const std::system_error&) {
      // No thread to be had: the speaker stays silent.
      std::lock_guard lock(timeline_->mutex);
      timeline_->changes.clear();
      timeline_->running = false;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }

  PitModel model_;
  std::shared_ptr<Timeline> timeline_;
  std::chrono::milliseconds end_wait_;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<Speaker> Speaker::open(const Timing& timing) { return std::make_unique<AlsaSpeaker>(timing); }

}  // namespace zok
