#pragma once
// The sound between the program's thread, which renders it at the machine times at which it falls,
// and the audio device, which takes it a buffer at a time. Each buffer the device takes tells the
// pacing clock which frame it starts to play, so that the sound is the master clock.
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "host/realtime/pacing_clock.hpp"

namespace halcyone::realtime {

class AudioRing {
 public:
  // Room for `capacity_frames` stereo frames.
  AudioRing(PacingClock& clock, TimeSource& time, std::size_t capacity_frames);

  // A new output at `rate`: whatever was queued is dropped.
  void open(int rate);
  void close();
  // Drops what is queued (a seek, a resume after steps): the next chunk starts the sound anew.
  void drop();
  // Paused, the device gets silence and nothing queued is taken or counted as heard.
  void set_paused(bool paused);
  // Program thread: `samples` (interleaved stereo), the chunk that ends at machine time `end`.
  void push(std::span<const std::int16_t> samples, pc::Nanos end);
  // The device's thread: fills `out` with what is queued, silence past it. A device that finds
  // less than it asked for once the sound flowed has underrun.
  void pull(std::span<std::int16_t> out);
  // An output with a queue of its own (the page's audio thread): takes what is queued, up to
  // `out`'s size, and returns how many samples; `first` is the number of the first frame taken,
  // counted from the output's start (a number lower than the last one taken says that the
  // output started again and what it holds is no longer to be played). What it plays it tells
  // with heard().
  std::size_t take(std::span<std::int16_t> out, std::int64_t& first);
  // That output, at steady time `steady`, starts to play frame `frame` of what it took.
  void heard(pc::Nanos steady, std::int64_t frame);

  std::int64_t underruns() const;
  std::int64_t frames_played() const;
  std::size_t queued_frames() const;

 private:
  // Moves up to `out`'s size of the queue into it; the samples moved. The mutex is held.
  std::size_t copy_out(std::span<std::int16_t> out);

  PacingClock& clock_;
  TimeSource& time_;
  mutable std::mutex mutex_;
  std::vector<std::int16_t> ring_;
  std::size_t read_ = 0;    // in samples
  std::size_t queued_ = 0;  // samples
  int rate_ = 0;
  bool paused_ = false;
  bool started_ = false;    // the first chunk has come since the output opened
  // A whole buffer has been taken since then: a short one before it is the sound starting
  // (after a seek the queue fills from one chunk), not an underrun.
  bool flowing_ = false;
  std::int64_t taken_ = 0;  // frames the device took since then
  std::int64_t underruns_ = 0;
  std::int64_t dropped_ = 0;
};

}  // namespace halcyone::realtime
