#pragma once
// The audio of a capture, laid on the pictures' timeline: the first picture of the capture is
// shown from the machine time of its retrace, t0, and frame k of the track is the sound that plays
// at t0 + k / rate. Written as a 16-bit stereo WAV whose length is cut or padded with silence to
// that of the pictures, so that picture and sound stay in step to the sample.
#include <cstdint>
#include <fstream>
#include <optional>
#include <span>
#include <string>

#include "pc/costs.hpp"

namespace halcyone {

// The rate of the silent track of a run without music.
inline constexpr int kSilentTrackRate = 22'000;

// Audio frames at `rate` that last as long as `pictures` refreshes, to the nearest frame.
std::int64_t audio_frames_for(std::int64_t pictures, int rate);

class AudioTrack {
 public:
  // `told_as` names the track in errors (by default its path): a capture's own side file is
  // told as the output the user asked for.
  explicit AudioTrack(std::string path, std::string told_as = {});
  AudioTrack(const AudioTrack&) = delete;
  AudioTrack& operator=(const AudioTrack&) = delete;

  // Creates the file; the reason when it cannot.
  std::optional<std::string> open();
  // The capture's first picture is shown from machine time t0; sound before it is left out.
  void start(pc::Nanos t0);
  // A chunk of interleaved stereo frames at `rate`, as the PC delivers it: at machine time `now`,
  // the end of its last frame. Chunks that follow on from the previous one continue its stream;
  // any other starts a new stream there (the output was reopened), the gap silent. False when
  // the file could not be written (errno says why).
  bool add(pc::Nanos now, std::span<const std::int16_t> samples, int rate);
  // Ends the track at the length of `pictures` refreshes; the reason when it cannot be written.
  // A track whose writes failed keeps the whole frames it holds, under a header that says so.
  std::optional<std::string> finish(std::int64_t pictures);

  const std::string& path() const { return path_; }
  int rate() const { return rate_ != 0 ? rate_ : kSilentTrackRate; }

 private:
  void write_silence(std::int64_t frames);
  std::optional<std::string> write_header(std::int64_t data_bytes);

  std::string path_;
  std::string told_as_;
  std::ofstream file_;
  std::string error_;
  std::optional<pc::Nanos> t0_;
  int rate_ = 0;              // the track's rate, fixed by the first chunk
  std::int64_t written_ = 0;  // track frames written so far
  // The stream the last chunk belonged to: its opening time and the frames it has delivered.
  bool streaming_ = false;
  pc::Nanos stream_start_ = 0;
  std::int64_t stream_frames_ = 0;
};

}  // namespace halcyone
