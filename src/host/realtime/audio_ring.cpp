/*
 * Queues stereo sound between the thread that renders it and the device that plays it, and keeps
 * the pacing clock in step with the device. The first push after an open or drop tells the clock
 * at which machine time the sound starts; from then on frames are counted as they are taken. pull
 * reports each buffer's first frame to the clock itself, while an output that uses take reports
 * through heard. The mutex guards the queue and its counters.
 */
#include "host/realtime/audio_ring.hpp"

#include <algorithm>

namespace halcyone::realtime {

namespace {
constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
}  // namespace

AudioRing::AudioRing(PacingClock& clock, TimeSource& time, std::size_t capacity_frames)
    : clock_(clock), time_(time), ring_(capacity_frames * 2) {}

void AudioRing::open(int rate) {
  const std::lock_guard lock(mutex_);
  rate_ = rate;
  read_ = queued_ = 0;
  started_ = flowing_ = false;
  taken_ = 0;
}

void AudioRing::close() {
  {
    const std::lock_guard lock(mutex_);
    // With no rate, push ignores whatever still arrives until the next open. The count of frames
    // taken is left standing.
    rate_ = 0;
    read_ = queued_ = 0;
    started_ = flowing_ = false;
  }
  clock_.audio_stopped();
}

void AudioRing::drop() {
  {
    const std::lock_guard lock(mutex_);
    read_ = queued_ = 0;
    started_ = flowing_ = false;
    taken_ = 0;
  }
  clock_.audio_stopped();
}

void AudioRing::set_paused(bool paused) {
  const std::lock_guard lock(mutex_);
  paused_ = paused;
}

void AudioRing::push(std::span<const std::int16_t> samples, pc::Nanos end) {
  const std::lock_guard lock(mutex_);
  if (rate_ <= 0 || samples.empty()) return;
  if (!started_) {
    const auto frames = static_cast<std::int64_t>(samples.size() / 2);
    // The chunk's start is its end less its length: 441 frames at 44100 Hz start 10 ms before
    // `end`. The clock is called with the mutex held, which cannot deadlock because it never calls
    // back into the ring.
    clock_.audio_started(end - frames * kNanosPerSecond / rate_, rate_);
    started_ = true;
  }
  // The pacing keeps the queue far below its room; a device that stopped taking loses the excess.
  const std::size_t room = ring_.size() - queued_;
  // Only whole frames go in, so left and right never change places. When room runs out, the
  // chunk's tail is what is lost.
  const std::size_t n = std::min(room, samples.size() & ~std::size_t{1});
  dropped_ += static_cast<std::int64_t>((samples.size() - n) / 2);
  std::size_t write = (read_ + queued_) % ring_.size();
  for (std::size_t i = 0; i < n; ++i) {
    ring_[write] = samples[i];
    if (++write == ring_.size()) write = 0;
  }
  queued_ += n;
}

std::size_t AudioRing::copy_out(std::span<std::int16_t> out) {
  const std::size_t n = std::min(queued_, out.size() & ~std::size_t{1});
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = ring_[read_];
    if (++read_ == ring_.size()) read_ = 0;
  }
  queued_ -= n;
  return n;
}

void AudioRing::pull(std::span<std::int16_t> out) {
  std::int64_t first = 0;
  bool report = false;
  {
    const std::lock_guard lock(mutex_);
    if (paused_) {
      std::fill(out.begin(), out.end(), std::int16_t{0});
      return;
    }
    const std::size_t n = copy_out(out);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), std::int16_t{0});
    if (started_) {
      if (n < out.size()) {
        if (flowing_) ++underruns_;
      } else {
        flowing_ = true;
      }
      // The number of this buffer's first frame: after 1024 frames taken, the next buffer reports
      // 1024. Silence is not counted, so while the queue is empty the reported number stands
      // still.
      first = taken_;
      taken_ += static_cast<std::int64_t>(n / 2);
      report = true;
    }
  }
  if (report) clock_.audio_heard(time_.steady_now(), first);
}

std::size_t AudioRing::take(std::span<std::int16_t> out, std::int64_t& first) {
  const std::lock_guard lock(mutex_);
  const std::size_t n = copy_out(out);
  // The count restarts at 0 on open and drop, which is how the caller sees that the output began
  // again.
  first = taken_;
  if (started_) taken_ += static_cast<std::int64_t>(n / 2);
  return n;
}

void AudioRing::heard(pc::Nanos steady, std::int64_t frame) {
  {
    const std::lock_guard lock(mutex_);
    // After a close or drop, reports are ignored until a new chunk has given the clock a start.
    if (!started_) return;
  }
  clock_.audio_heard(steady, frame);
}

std::int64_t AudioRing::underruns() const {
  const std::lock_guard lock(mutex_);
  return underruns_;
}

std::int64_t AudioRing::frames_played() const {
  const std::lock_guard lock(mutex_);
  return taken_;
}

std::size_t AudioRing::queued_frames() const {
  const std::lock_guard lock(mutex_);
  return queued_ / 2;
}

}  // namespace halcyone::realtime
