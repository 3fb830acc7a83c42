/*
 * Plays the sound queued in an AudioRing through an SDL audio device. The device's own thread runs
 * the callback, which pulls samples straight from the ring, while opening and closing are
 * serialised by a mutex. The ring is borrowed, so it must outlive the open device. After shutdown,
 * open refuses.
 */
#include "host/sdl/audio_output.hpp"

#include <SDL.h>

#include <cstring>
#include <span>

namespace halcyone::sdl {

int audio_buffer_frames(int rate) {
  const int want = rate / 50;  // 20 ms
  // Ends on the power of two nearest to 20 ms, never below 64: at 22050 Hz, want is 441 and 512
  // (71 away) beats 256 (185 away).
  int frames = 64;
  while (frames * 2 <= want || (frames * 2 - want < want - frames)) frames *= 2;
  return frames;
}

AudioOutput::~AudioOutput() { shutdown(); }

bool AudioOutput::probe() {
  SDL_AudioSpec want{};
  want.freq = 22'050;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 512;
  want.callback = [](void*, Uint8* stream, int len) {
    std::memset(stream, 0, static_cast<std::size_t>(len));
  };
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (id == 0) return false;
  SDL_CloseAudioDevice(id);
  return true;
}

bool AudioOutput::open(int rate, realtime::AudioRing* ring) {
  const std::lock_guard lock(mutex_);
  if (shut_ || rate <= 0 || ring == nullptr) return false;
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = static_cast<Uint16>(audio_buffer_frames(rate));
  want.callback = &AudioOutput::callback;
  want.userdata = this;
  // Set before the device's thread starts; it reads it from then on, until the close.
  ring_ = ring;
  // No format changes are allowed, so SDL converts to whatever the hardware takes and the callback
  // keeps getting 16-bit stereo at `rate`.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (device_ == 0) {
    ring_ = nullptr;
    return false;
  }
  // SDL opens devices paused; no callback runs before this.
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void AudioOutput::close() {
  const std::lock_guard lock(mutex_);
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);  // waits for a callback in progress
  device_ = 0;
  ring_ = nullptr;
}

void AudioOutput::shutdown() {
  close();
  const std::lock_guard lock(mutex_);
  shut_ = true;
}

void AudioOutput::callback(void* self, Uint8* stream, int len) {
  auto* out = static_cast<AudioOutput*>(self);
  // Counts both channels: 512 frames arrive as 2048 bytes, 1024 samples.
  const auto samples = static_cast<std::size_t>(len) / sizeof(std::int16_t);
  out->ring_->pull(std::span<std::int16_t>(reinterpret_cast<std::int16_t*>(stream), samples));
}

}  // namespace halcyone::sdl
