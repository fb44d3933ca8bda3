#include "pc/linux/sound/speaker.h"

#include <malloc.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "pc/linux/sound/alsa_library.h"
#include "pc/linux/sound/square_wave.h"
#include "pc/pit_model.h"

namespace zok {

namespace {

constexpr std::int64_t ns_per_ms = 1'000'000;
constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();
// The sound runs this far behind the program: the samples queued ahead of the device's play
// position, enough to ride out a late wake-up of the playback thread on a loaded machine.
constexpr std::int64_t lead_ns = 60 * ns_per_ms;
// A sounding thread wakes by itself once no more than this is left queued, so that a program
// that neither waits nor says it does still gets its sound on time.
constexpr std::int64_t late_ns = 20 * ns_per_ms;
// How far ahead of the clock the thread renders when the program says it changes nothing
// meanwhile: more than a tick, the wait of each of the chirp's tones.
constexpr std::int64_t max_ahead_ns = 100 * ns_per_ms;
// At the end of the program the device stays open until what was queued has played.
constexpr std::int64_t final_hold_ns = lead_ns + 10 * ns_per_ms;
// Room for the lead, what is rendered ahead, and a device that starts late.
constexpr unsigned buffer_us = 250'000;
// The samples rendered at one go, in a buffer made once.
constexpr std::size_t chunk_samples = SquareWave::sample_rate / 50;

// The steady clock is CLOCK_MONOTONIC, the clock of the speaker's changes.
std::int64_t now_ns() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

std::chrono::steady_clock::time_point steady_at(std::int64_t ns) {
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns));
}

// What the program and its playback thread share. Each change is stamped with the clock while
// the mutex is held, so a change the thread has not seen is later than the moment up to which
// it has rendered, unless the program ends in the middle of a wait whose sound was rendered
// ahead.
struct Timeline {
  explicit Timeline(std::int64_t hold) : hold_ns(hold) {}
  // How long the device stays open after the speaker falls silent, so that the tones of one
  // command after another do not reopen it each time. The thread sleeps through it: a tone
  // that comes meanwhile wakes it, or the end of it, to close the device.
  const std::int64_t hold_ns;
  std::mutex mutex;
  std::condition_variable wake;      // to the thread: see take_wake_up
  std::condition_variable finished;  // to the program: the thread has stopped
  std::deque<SpeakerChange> changes;
  std::int64_t last_change_ns = 0;
  // The program changes nothing before this moment, by its word.
  std::int64_t promise_ns = 0;
  // The moment of the first sample the sleeping thread has not rendered, while it sounds: a
  // promise past it lets the thread render more.
  std::int64_t rendered_ns = 0;
  bool running = false;   // the playback thread runs; only the thread clears it, as its last step
  bool asleep = false;    // the thread waits on `wake`; whoever wakes it clears it
  bool sounding = false;  // it sleeps with sound queued, and wakes by itself in time for a change
  bool ending = false;
};

// Under the mutex: takes the sleeping thread's wake-up, true when it sleeps and is to be woken
// (it is then no longer counted asleep, so that it is woken once). The caller notifies once the
// mutex is released, so that the thread wakes to a free mutex.
bool take_wake_up(Timeline& t) {
  if (!t.asleep) return false;
  t.asleep = false;
  return true;
}

// Sleeps until woken, or until the moment `until` at the latest.
void sleep_until_woken(Timeline& t, std::unique_lock<std::mutex>& lock, std::int64_t until) {
  t.asleep = true;
  const auto woken = [&] { return !t.asleep; };
  if (until == never) {
    t.wake.wait(lock, woken);
  } else {
    t.wake.wait_until(lock, steady_at(until), woken);
  }
  t.asleep = false;
}

// ALSA's default device, opened without blocking so that a missing card or server fails at
// once; nothing when there is none, or no alsa-lib. Sets how far ahead of the clock its buffer
// lets samples be rendered.
snd_pcm_t* open_device(const AlsaLibrary* alsa, std::int64_t& ahead_ns) {
  if (alsa == nullptr) return nullptr;
  snd_pcm_t* pcm = nullptr;
  if (alsa->snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return nullptr;
  bool ready = alsa->snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                                        SquareWave::sample_rate, 1, buffer_us) == 0;
  // The device may round the buffer's length.
  snd_pcm_uframes_t buffer = 0;
  snd_pcm_uframes_t period = 0;
  ready = ready && alsa->snd_pcm_get_params(pcm, &buffer, &period) == 0;
  const auto buffer_ns = static_cast<std::int64_t>(buffer) * 1'000'000'000 / SquareWave::sample_rate;
  ahead_ns = std::clamp<std::int64_t>(buffer_ns - lead_ns - late_ns, 0, max_ahead_ns);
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

// What the playback thread holds from one wake-up to the next.
struct Playback {
  explicit Playback(std::shared_ptr<Timeline> timeline) : t(std::move(timeline)), samples(chunk_samples) {}

  // With nothing left to sound: sleeps until the next change, or to the end of the hold and
  // then closes the device. False when the thread is to end.
  bool rest(std::unique_lock<std::mutex>& lock) {
    t->sounding = false;
    if (pcm == nullptr) {
      if (t->ending) return false;
      sleep_until_woken(*t, lock, never);
      return true;
    }
    const std::int64_t until = std::max(t->last_change_ns, rendered_ns) + (t->ending ? final_hold_ns : t->hold_ns);
    if (now_ns() < until) {
      sleep_until_woken(*t, lock, until);
      return true;
    }
    lock.unlock();
    alsa->snd_pcm_close(pcm);
    pcm = nullptr;
    wave.reset();
    lock.lock();
    return true;
  }

  // Renders the changes up to the clock or the program's promise, then sleeps while the
  // device plays them, unless the program said more meanwhile.
  void sound(std::unique_lock<std::mutex>& lock) {
    // A tone after a silence the device has played out starts a new stretch of samples, the
    // lead behind it. One that comes sooner goes on in the stretch queued, which still plays.
    const std::int64_t now = now_ns();
    if (!wave || (wave->quiet() && now >= rendered_ns + lead_ns)) wave.emplace(t->changes.front().time_ns - lead_ns);
    for (; !t->changes.empty(); t->changes.pop_front()) wave->change(t->changes.front());
    const std::int64_t promise = t->promise_ns;
    lock.unlock();
    if (pcm == nullptr) {
      alsa = alsa_library();
      pcm = open_device(alsa, ahead_ns);
    }
    // An off is rendered to the end of its fade at once, so that the thread need not wake
    // for that millisecond: a tone that comes within it starts that much late.
    const std::int64_t due = wave->samples_until(std::min(std::max(now, promise), now + ahead_ns));
    while (wave->rendered() < due || wave->fading_out()) {
      const std::int64_t left = due - wave->rendered();
      const auto n =
          static_cast<std::size_t>(left > 0 ? std::min<std::int64_t>(left, chunk_samples) : SquareWave::ramp_samples);
      wave->render(std::span(samples.data(), n));
      write_samples(alsa, pcm, std::span<const std::int16_t>(samples.data(), n));
    }
    rendered_ns = wave->moment_ns(wave->rendered());
    lock.lock();
    // What the program said while the thread rendered is taken at once.
    if (wave->quiet() || !t->changes.empty() || t->promise_ns > promise) return;
    t->sounding = true;
    t->rendered_ns = rendered_ns;
    sleep_until_woken(*t, lock, rendered_ns + lead_ns - late_ns);
  }

  std::shared_ptr<Timeline> t;
  const AlsaLibrary* alsa = nullptr;
  snd_pcm_t* pcm = nullptr;
  std::int64_t ahead_ns = max_ahead_ns;  // with no device, nothing to overflow
  std::optional<SquareWave> wave;
  std::int64_t rendered_ns = 0;  // the moment of the first sample not rendered
  std::vector<std::int16_t> samples;
};

// The playback thread, from the first tone to the end of the program. Each time it wakes it
// renders the changes up to the clock, or up to the program's promise, which it may render
// ahead of the clock since nothing changes before it; a chirp's tones each wake it once, as
// their wait begins. While the speaker sounds it sleeps until the program wakes it, or by
// itself when little is left queued. Once it is silent the thread sleeps until the next change,
// or the end of the hold, when it closes the device and sleeps until the next change alone. No
// ALSA call is made with the mutex held, so a device that hangs holds this thread alone.
void play(const std::shared_ptr<Timeline>& t) {
  Playback playback(t);
  std::unique_lock lock(t->mutex);
  for (;;) {
    const bool silent = t->changes.empty() && (!playback.wave || playback.wave->quiet());
    if (!silent) {
      playback.sound(lock);
    } else if (!playback.rest(lock)) {
      break;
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
    take_wake_up(*timeline_);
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

  // The change waits for the thread's next wake-up, which the program's next wait brings, or
  // the thread's own in time for it. Only a thread that sleeps silent, unaware of the clock, is
  // woken for it: a tone that starts and is not waited for must still sound.
  void port_out(std::uint16_t port, std::uint8_t value) override {
    if (!model_.port_out(port, value)) return;
    std::unique_lock lock(timeline_->mutex);
    const std::uint32_t divisor = model_.sounding_divisor();
    if (!timeline_->running && divisor == 0) return;
    push(SpeakerChange{now_ns(), divisor});
    if (timeline_->running) {
      const bool woken = !timeline_->sounding && take_wake_up(*timeline_);
      lock.unlock();
      if (woken) timeline_->wake.notify_one();
      return;
    }
    timeline_->running = true;
    lock.unlock();
    start_thread();
  }

  std::uint8_t port_in(std::uint16_t port) override { return model_.port_in(port); }

  void waiting_until(std::chrono::steady_clock::time_point moment) override {
    std::unique_lock lock(timeline_->mutex);
    const auto promise = std::chrono::nanoseconds(moment.time_since_epoch()).count();
    timeline_->promise_ns = std::max(timeline_->promise_ns, promise);
    wake_for_news(lock);
  }

  void waiting() override {
    std::unique_lock lock(timeline_->mutex);
    wake_for_news(lock);
  }

 private:
  void push(const SpeakerChange& change) {
    timeline_->changes.push_back(change);
    timeline_->last_change_ns = change.time_ns;
  }

  // Wakes the sleeping thread when there is something new for it: changes it has not seen, or
  // a promise that lets a sounding speaker be rendered further.
  void wake_for_news(std::unique_lock<std::mutex>& lock) {
    Timeline& t = *timeline_;
    const bool news = !t.changes.empty() || (t.sounding && t.promise_ns > t.rendered_ns);
    const bool woken = news && take_wake_up(t);
    lock.unlock();
    if (woken) t.wake.notify_one();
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
