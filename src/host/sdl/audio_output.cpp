#include "host/sdl/audio_output.hpp"

#include <SDL.h>

#include <cstring>
#include <span>

namespace halcyone::sdl {

int audio_buffer_frames(int rate) {
  const int want = rate / 50;  // 20 ms
  int frames = 64;
  while (frames * 2 <= want || (frames * 2 - want < want - frames)) frames *= 2;
  return frames;
}

void UnderrunMeter::callback(Clock::time_point start, Clock::time_point end) {
  const bool slow = end - start > buffer_;
  const bool late = last_start_ && start - *last_start_ > 3 * buffer_;
  last_start_ = start;
  if (slow || late) underruns_.fetch_add(1, std::memory_order_relaxed);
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

bool AudioOutput::open(int rate, pc::AudioSource* source) {
  const std::lock_guard lock(mutex_);
  if (shut_ || rate <= 0 || source == nullptr) return false;
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    past_underruns_ += meter_->underruns();
  }
  const int frames = audio_buffer_frames(rate);
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = static_cast<Uint16>(frames);
  want.callback = &AudioOutput::callback;
  want.userdata = this;
  // Set before the device's thread starts; it reads them from then on, until the close.
  source_ = source;
  meter_.emplace(std::chrono::duration_cast<UnderrunMeter::Clock::duration>(
      std::chrono::nanoseconds(std::int64_t{frames} * 1'000'000'000 / rate)));
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (device_ == 0) {
    source_ = nullptr;
    meter_.reset();
    return false;
  }
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void AudioOutput::close() {
  const std::lock_guard lock(mutex_);
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);  // waits for a callback in progress
  device_ = 0;
  past_underruns_ += meter_->underruns();
  meter_.reset();
  source_ = nullptr;
}

void AudioOutput::shutdown() {
  close();
  const std::lock_guard lock(mutex_);
  shut_ = true;
}

std::int64_t AudioOutput::underruns() const {
  const std::lock_guard lock(mutex_);
  return past_underruns_.load() + (meter_ ? meter_->underruns() : 0);
}

void AudioOutput::callback(void* self, Uint8* stream, int len) {
  auto* out = static_cast<AudioOutput*>(self);
  const auto start = UnderrunMeter::Clock::now();
  const auto samples = static_cast<std::size_t>(len) / sizeof(std::int16_t);
  out->source_->render(std::span<std::int16_t>(reinterpret_cast<std::int16_t*>(stream), samples));
  out->frames_.fetch_add(static_cast<std::int64_t>(samples / 2), std::memory_order_relaxed);
  out->meter_->callback(start, UnderrunMeter::Clock::now());
}

}  // namespace halcyone::sdl
