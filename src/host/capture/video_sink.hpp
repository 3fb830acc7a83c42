#pragma once
// A capture as a video file through ffmpeg: one picture per refresh at the card's own rate of
// 25,175,000 / 359,200 a second, in the 4:3 shape the 320 x 200 screen has on a monitor.
// .mp4 is H.264 for watching: each pixel becomes a sharp 5 x 6 block of a 1600 x 1200 picture with
// square pixels, since players smooth whatever they scale and the encoder's half-resolution colour
// would smear single pixels. .mkv is lossless FFV1 for keeping: the 320 x 200 RGB pixels exactly,
// with the sample aspect ratio 5:6 saying how wide they are, at a fraction of the size and time.
// The pictures are encoded while the program runs; the audio track is muxed in when the run is
// over, since only then is its length known.
#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/capture/output_files.hpp"
#include "host/capture/video_capture.hpp"
#include "host/capture/web_video.hpp"
#include "host/picture/frame_picture.hpp"
#include "pc/vga.hpp"

namespace halcyone {

enum class VideoContainer { mp4, mkv };

// By the file's ending; nothing for any other.
std::optional<VideoContainer> video_container(std::string_view path);

// The picture size of an .mp4: sharp blocks, 1600 x 1200.
inline constexpr int kVideoWidth = picture::kScreenWidth * picture::kBlockWidth;
inline constexpr int kVideoHeight = picture::kScreenHeight * picture::kBlockHeight;

// The arguments of the two ffmpeg runs: pictures from standard input into `pictures_path`, then
// those pictures and the WAV at `audio_path` into `path`. With `pieces`, `pictures_path` is a
// concat demuxer's list of pictures files to be joined.
// A web video (an .mp4) takes its pictures at 60 a second, and its sound from `audio_offset` on.
std::vector<std::string> ffmpeg_encode_arguments(VideoContainer container,
                                                 const std::string& pictures_path,
                                                 WebVideo web = WebVideo::off);
std::vector<std::string> ffmpeg_mux_arguments(VideoContainer container,
                                              const std::string& pictures_path,
                                              const std::string& audio_path,
                                              const std::string& path, bool pieces = false,
                                              WebVideo web = WebVideo::off,
                                              pc::Nanos audio_offset = 0);

class VideoSink final : public VideoCapture {
 public:
  // Made at `write_to` (by default `path`), told as `path`.
  explicit VideoSink(std::string path, WebVideo web = WebVideo::off, std::string write_to = {});
  ~VideoSink() override;
  VideoSink(const VideoSink&) = delete;
  VideoSink& operator=(const VideoSink&) = delete;

  // Starts the encoder; the reason when it cannot.
  std::optional<std::string> open() override;
  void write(const pc::VgaSnapshot& frame) override;
  // Ends the pictures and muxes them with the WAV at `audio_path` into the file; the reason when
  // ffmpeg failed. The intermediate file is removed either way.
  std::optional<std::string> finish(const std::string& audio_path);
  // The same: the pictures written are the capture's.
  std::optional<std::string> finish(const std::string& audio_path, std::int64_t first,
                                    std::int64_t count) override;

  const std::string& pictures_path() const { return pictures_path_; }

 private:
  void stop_encoder();

  std::string path_;
  std::string write_to_;
  VideoContainer container_ = VideoContainer::mp4;
  WebVideo web_ = WebVideo::off;
  std::int64_t first_ = -1;  // the first refresh written
  SideFile pictures_;
  std::string pictures_path_;
  std::string log_path_;
  pid_t encoder_ = -1;
  int pipe_ = -1;
  std::string error_;
  std::vector<std::uint8_t> picture_;
  // A write to an encoder that has gone must fail, not end the process.
  bool sigpipe_saved_ = false;
  struct sigaction old_sigpipe_ {};
};

}  // namespace halcyone
