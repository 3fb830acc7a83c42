#include "host/realtime/pacing_clock.hpp"

#include <algorithm>
#include <cstdlib>

namespace halcyone::realtime {

namespace {
constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
}  // namespace

PacingClock::PacingClock(TimeSource& source, pc::Nanos audio_lead)
    : source_(source), audio_lead_(audio_lead), anchor_(source.steady_now()) {}

void PacingClock::hold(pc::Nanos t) {
  const std::lock_guard lock(mutex_);
  anchor_ = source_.steady_now() - t;
  paused_at_ = t;
}

pc::Nanos PacingClock::now_locked() const {
  return paused_ ? paused_at_ : source_.steady_now() - anchor_;
}

void PacingClock::pause() {
  const std::lock_guard lock(mutex_);
  if (paused_) return;
  paused_at_ = now_locked();
  paused_ = true;
}

void PacingClock::show(pc::Nanos t) {
  const std::lock_guard lock(mutex_);
  if (paused_) paused_at_ = t;
}

void PacingClock::resume() {
  const std::lock_guard lock(mutex_);
  if (!paused_) return;
  paused_ = false;
  anchor_ = source_.steady_now() - paused_at_;
}

bool PacingClock::paused() const {
  const std::lock_guard lock(mutex_);
  return paused_;
}

pc::Nanos PacingClock::now() const {
  const std::lock_guard lock(mutex_);
  return now_locked();
}

bool PacingClock::pace(pc::Nanos machine_time) {
  for (;;) {
    pc::Nanos wake = 0;
    {
      const std::lock_guard lock(mutex_);
      // Paused, the host holds the program itself.
      if (paused_) return false;
      const pc::Nanos seen = now_locked();
      const pc::Nanos lead = audio_ ? audio_lead_ : kSteadyLead;
      if (seen - machine_time > kStallLimit) {
        // The host was away, or cannot keep up: take the time it lost out of the clock's.
        stalled_ += seen - machine_time;
        ++stalls_;
        anchor_ += seen - machine_time;
        return false;
      }
      if (machine_time - seen <= lead) return false;
      wake = anchor_ + machine_time - lead;
      // The device moves the anchor while music plays: look again every quarter of the lead.
      if (audio_) wake = std::min(wake, source_.steady_now() + lead / 4);
    }
    if (source_.sleep_until(wake)) return true;
  }
}

void PacingClock::audio_started(pc::Nanos start, int rate) {
  const std::lock_guard lock(mutex_);
  audio_started_ = rate > 0;
  audio_start_ = start;
  audio_rate_ = rate;
}

void PacingClock::audio_heard(pc::Nanos steady, std::int64_t frame) {
  const std::lock_guard lock(mutex_);
  if (!audio_started_ || paused_) return;
  const pc::Nanos device =
      audio_start_ +
      static_cast<pc::Nanos>(static_cast<__int128>(frame) * kNanosPerSecond / audio_rate_);
  const pc::Nanos error = device - (steady - anchor_);
  if (!audio_ || std::llabs(error) > kStallLimit) {
    // The device's word stands: from its first buffer on, and after the two have parted (a
    // device that fell silent while the host was stopped).
    if (audio_ && error < 0) {
      ++stalls_;
      stalled_ -= error;
    }
    anchor_ = steady - device;
    audio_ = true;
    return;
  }
  anchor_ -= error / kAudioPull;
}

void PacingClock::audio_stopped() {
  const std::lock_guard lock(mutex_);
  audio_ = false;
  audio_started_ = false;
}

bool PacingClock::audio_master() const {
  const std::lock_guard lock(mutex_);
  return audio_;
}

int PacingClock::stalls() const {
  const std::lock_guard lock(mutex_);
  return stalls_;
}

pc::Nanos PacingClock::stalled() const {
  const std::lock_guard lock(mutex_);
  return stalled_;
}

}  // namespace halcyone::realtime
