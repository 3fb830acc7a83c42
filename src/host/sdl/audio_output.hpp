#pragma once
// The sound card's output: an SDL audio device at the replay rate, stereo 16-bit, with a buffer
// of about 20 ms for tight sync; the player renders straight into it from SDL's callback.
#include <SDL_audio.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

#include "pc/sound.hpp"

namespace halcyone::sdl {

// Buffer frames for about 20 ms at `rate`: the nearest power of two, which every driver takes.
int audio_buffer_frames(int rate);

// Tells when the device must have run dry, from the times of the callbacks alone: a buffer took
// longer to render than it lasts, or a callback came more than three buffers after the one
// before (the device holds no more than that).
class UnderrunMeter {
 public:
  using Clock = std::chrono::steady_clock;
  explicit UnderrunMeter(Clock::duration buffer = {}) : buffer_(buffer) {}
  // One callback, from its start to the end of its rendering. Callback thread only.
  void callback(Clock::time_point start, Clock::time_point end);
  std::int64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }

 private:
  Clock::duration buffer_;
  std::optional<Clock::time_point> last_start_;
  std::atomic<std::int64_t> underruns_{0};
};

class AudioOutput {
 public:
  AudioOutput() = default;
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // Whether an output device can be opened at all (SDL's audio must be initialised).
  static bool probe();

  // Opens the device at `rate` and starts pulling from `source`; SDL converts to whatever the
  // device takes. False when no device opens (or after shutdown).
  bool open(int rate, pc::AudioSource* source);
  // Stops the callback; once this returns, the source is no longer called.
  void close();
  // Closes and refuses every later open: the run is ending.
  void shutdown();

  std::int64_t underruns() const;
  // Frames handed to the device so far, over all openings.
  std::int64_t frames_rendered() const { return frames_.load(std::memory_order_relaxed); }

 private:
  static void callback(void* self, Uint8* stream, int len);

  mutable std::mutex mutex_;  // open and close come from the program thread and the main thread
  SDL_AudioDeviceID device_ = 0;
  bool shut_ = false;
  pc::AudioSource* source_ = nullptr;
  std::optional<UnderrunMeter> meter_;
  std::atomic<std::int64_t> past_underruns_{0};
  std::atomic<std::int64_t> frames_{0};
};

}  // namespace halcyone::sdl
