#pragma once
// The sound card's output: an SDL audio device at the replay rate, stereo 16-bit, with a buffer
// of about 20 ms. Its callback takes what the program's thread rendered and queued in the ring;
// each buffer it takes tells the pacing clock where the sound is.
#include <SDL_audio.h>

#include <cstdint>
#include <mutex>

#include "host/realtime/audio_ring.hpp"
#include "pc/costs.hpp"

namespace halcyone::sdl {

// Buffer frames for about 20 ms at `rate`: the nearest power of two, which every driver takes.
int audio_buffer_frames(int rate);
// How far machine time runs ahead of the sound heard: three buffers at the slowest rate and room
// for a busy machine, so that the device always finds its next buffer queued.
inline constexpr pc::Nanos kAudioLead = 90'000'000;
// The ring holds twice that at the highest rate.
inline constexpr std::size_t kAudioRingFrames = 8'192;

class AudioOutput {
 public:
  AudioOutput() = default;
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // Whether an output device can be opened at all (SDL's audio must be initialised).
  static bool probe();

  // Opens the device at `rate` and starts taking from `ring`; SDL converts to whatever the
  // device takes. False when no device opens (or after shutdown).
  bool open(int rate, realtime::AudioRing* ring);
  // Stops the callback; once this returns, the ring is no longer read.
  void close();
  // Closes and refuses every later open: the run is ending.
  void shutdown();

 private:
  static void callback(void* self, Uint8* stream, int len);

  std::mutex mutex_;  // open and close come from the program thread and the main thread
  SDL_AudioDeviceID device_ = 0;
  bool shut_ = false;
  realtime::AudioRing* ring_ = nullptr;
};

}  // namespace halcyone::sdl
