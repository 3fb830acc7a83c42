#pragma once
// A capture's video, made one of two ways behind one interface: encoded while the program runs
// (VideoSink, video_sink.hpp) or, once the run is over, in pieces side by side (VideoInPieces,
// video_pieces.hpp). The host hands every refresh inside the capture to write() and, when the run
// has ended well with its audio track written, asks finish() for the file.
#include <cstdint>
#include <optional>
#include <string>

#include "pc/vga.hpp"

namespace halcyone {

class VideoCapture {
 public:
  virtual ~VideoCapture() = default;

  // Gets ready before the run; the reason when it cannot.
  virtual std::optional<std::string> open() = 0;
  // A refresh inside the capture.
  virtual void write(const pc::VgaSnapshot& frame) = 0;
  // Makes the video of the capture's refreshes `first` .. `first` + `count` - 1 with the WAV at
  // `audio_path`; the reason when it could not. A capture that is dropped without it makes nothing
  // and leaves nothing behind.
  virtual std::optional<std::string> finish(const std::string& audio_path, std::int64_t first,
                                            std::int64_t count) = 0;
};

}  // namespace halcyone
