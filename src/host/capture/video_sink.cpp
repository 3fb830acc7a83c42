#include "host/capture/video_sink.hpp"

#include "host/capture/child_process.hpp"
#include "host/capture/video_pieces.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace halcyone {

namespace {

using picture::kScreenHeight;
using picture::kScreenWidth;

bool ends_with_lower(std::string_view text, std::string_view ending) {
  if (text.size() <= ending.size()) return false;
  const std::string_view tail = text.substr(text.size() - ending.size());
  return std::equal(tail.begin(), tail.end(), ending.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

std::string_view extension_of(VideoContainer container) {
  return container == VideoContainer::mp4 ? ".mp4" : ".mkv";
}

std::string_view format_of(VideoContainer container) {
  return container == VideoContainer::mp4 ? "mp4" : "matroska";
}

}  // namespace

std::optional<VideoContainer> video_container(std::string_view path) {
  if (ends_with_lower(path, ".mp4")) return VideoContainer::mp4;
  if (ends_with_lower(path, ".mkv")) return VideoContainer::mkv;
  return std::nullopt;
}

std::vector<std::string> ffmpeg_encode_arguments(VideoContainer container,
                                                 const std::string& pictures_path, WebVideo web) {
  const bool for_web = web != WebVideo::off && container == VideoContainer::mp4;
  std::vector<std::string> args = {
      "ffmpeg", "-hide_banner", "-nostats", "-loglevel", "error", "-y",
      "-f", "rawvideo", "-pix_fmt", "bgr0", "-video_size", "320x200",
      // The card's refresh rate exactly: the dot clock over the dots of one frame.
      "-framerate",
      for_web ? std::to_string(kWebFrameRate)
              : std::to_string(pc::kDotClockHz) + "/" + std::to_string(pc::kDotsPerFrame),
      "-i", "pipe:0"};
  if (for_web) {
    const auto web_args = web_video_arguments(web);
    args.insert(args.end(), web_args.begin(), web_args.end());
  } else if (container == VideoContainer::mp4) {
    // Whole blocks of 5 x 6, and square pixels stated so that no player stretches them again. The
    // quality is held by the rate factor; the ultrafast preset spends more bits on it (half as
    // many again as superfast) in half the time, and its pictures are closer to the pixels (a
    // PSNR of 66 dB against 62 on a stretch of the demo): it does not blur the blocks' edges.
    // Six frame threads encode this size faster than the encoder's own choice of one and a half
    // a core, which loses more to waiting than it gains on a busy machine.
    args.insert(args.end(), {"-vf", "scale=" + std::to_string(kVideoWidth) + ":" +
                                        std::to_string(kVideoHeight) + ":flags=neighbor,setsar=1",
                             "-c:v", "libx264", "-preset", "ultrafast", "-threads", "6", "-crf",
                             "18", "-pix_fmt", "yuv420p"});
  } else {
    // The pictures arrive in FFV1's own RGB layout: nothing is converted. One slice and one
    // thread: a picture this small is encoded faster whole than its slices' threads can be
    // handed it (a third faster than four slices), and a video's pieces keep the other cores.
    args.insert(args.end(), {"-vf", "setsar=5/6", "-c:v", "ffv1", "-level", "3", "-g", "1",
                             "-slices", "1", "-slicecrc", "1", "-threads", "1"});
  }
  args.insert(args.end(), {"-an", "-f", std::string(format_of(container)), pictures_path});
  return args;
}

std::vector<std::string> ffmpeg_mux_arguments(VideoContainer container,
                                              const std::string& pictures_path,
                                              const std::string& audio_path,
                                              const std::string& path, bool pieces,
                                              WebVideo web, pc::Nanos audio_offset) {
  std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-nostats", "-loglevel", "error",
                                   "-y"};
  if (pieces) args.insert(args.end(), {"-f", "concat", "-safe", "0"});
  args.insert(args.end(), {"-i", pictures_path});
  if (audio_offset > 0) args.insert(args.end(), {"-ss", exact_seconds(audio_offset)});
  args.insert(args.end(), {"-i", audio_path, "-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy"});
  if (container == VideoContainer::mp4) {
    // AAC knows only a fixed set of rates, none of them a replay rate: 48 kHz, resampled on the
    // same timeline. Sites keep the sound they are given at 384 kbit/s.
    args.insert(args.end(), {"-c:a", "aac", "-ar", "48000", "-b:a",
                             web != WebVideo::off ? "384k" : "192k", "-movflags", "+faststart"});
  } else {
    args.insert(args.end(), {"-c:a", "flac"});
  }
  args.insert(args.end(), {"-f", std::string(format_of(container)), path});
  return args;
}

VideoSink::VideoSink(std::string path, WebVideo web, std::string write_to)
    : path_(std::move(path)),
      write_to_(write_to.empty() ? path_ : std::move(write_to)),
      web_(web) {
  container_ = video_container(path_).value_or(VideoContainer::mp4);
}

VideoSink::~VideoSink() {
  if (encoder_ >= 0) {
    // The run ended without finish: no video is made of it.
    if (pipe_ >= 0) ::close(pipe_);
    ::kill(encoder_, SIGTERM);
    wait_for(encoder_);
  }
  if (!log_path_.empty()) ::unlink(log_path_.c_str());
  if (sigpipe_saved_) ::sigaction(SIGPIPE, &old_sigpipe_, nullptr);
}

std::optional<std::string> VideoSink::open() {
  // The pictures go to a file of the run's own beside the video, so that ffmpeg, told to write
  // over it, never writes over a file of the user's.
  if (auto error = pictures_.create(write_to_, "pictures", extension_of(container_))) return error;
  pictures_path_ = pictures_.path();
  std::string log = (std::filesystem::temp_directory_path() / "halcyone-ffmpeg-XXXXXX").string();
  const int log_fd = ::mkstemp(log.data());
  if (log_fd < 0) return "cannot make a log file for ffmpeg";
  ::close(log_fd);
  log_path_ = log;

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return "cannot make a pipe to ffmpeg";
  std::string error;
  encoder_ = spawn_process(ffmpeg_encode_arguments(container_, pictures_path_, web_), fds[0],
                           log_path_, error);
  ::close(fds[0]);
  if (encoder_ < 0) {
    ::close(fds[1]);
    return error;
  }
  pipe_ = fds[1];
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigpipe_saved_ = ::sigaction(SIGPIPE, &ignore, &old_sigpipe_) == 0;
  picture_.assign(std::size_t{kScreenWidth} * kScreenHeight * 4, 0);
  return std::nullopt;
}

void VideoSink::write(const pc::VgaSnapshot& frame) {
  if (pipe_ < 0) return;
  if (first_ < 0) first_ = frame.frame;
  // A web video shows each refresh at the 60 Hz moments that fall in it: none, once or twice.
  const std::int64_t copies = web_ == WebVideo::off ? 1 : web_frames_of(frame.frame);
  if (copies == 0) return;
  picture::snapshot_to_bgr0(frame, std::span<std::uint8_t, 256'000>(picture_.data(), picture_.size()));
  for (std::int64_t copy = 0; copy < copies && pipe_ >= 0; ++copy) {
    const std::uint8_t* at = picture_.data();
    std::size_t left = picture_.size();
    while (left > 0) {
      const ssize_t n = ::write(pipe_, at, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // The encoder has gone; finish says why.
        error_ = "ffmpeg stopped taking pictures";
        ::close(pipe_);
        pipe_ = -1;
        return;
      }
      at += n;
      left -= static_cast<std::size_t>(n);
    }
  }
}

void VideoSink::stop_encoder() {
  if (pipe_ >= 0) {
    ::close(pipe_);
    pipe_ = -1;
  }
  if (encoder_ >= 0) {
    const int status = wait_for(encoder_);
    encoder_ = -1;
    if (status != 0) {
      const std::string why = last_line_of(log_path_);
      error_ = "ffmpeg could not encode " + path_ + (why.empty() ? "" : ": " + why);
    }
  }
}

std::optional<std::string> VideoSink::finish(const std::string& audio_path) {
  if (encoder_ < 0 && pipe_ < 0 && error_.empty()) return "the video was never started";
  stop_encoder();
  std::error_code ignored;
  if (error_.empty()) {
    std::string error;
    const pid_t muxer = spawn_process(
        ffmpeg_mux_arguments(container_, pictures_path_, audio_path, write_to_, false, web_,
                             web_ == WebVideo::off || first_ < 0 ? 0 : web_audio_offset(first_)),
        -1, log_path_, error);
    if (muxer < 0) {
      error_ = error;
    } else if (wait_for(muxer) != 0) {
      const std::string why = last_line_of(log_path_);
      error_ = "ffmpeg could not write " + path_ + (why.empty() ? "" : ": " + why);
      if (std::filesystem::is_regular_file(write_to_, ignored)) std::filesystem::remove(write_to_, ignored);
    }
  }
  pictures_.remove();
  if (sigpipe_saved_) {
    ::sigaction(SIGPIPE, &old_sigpipe_, nullptr);
    sigpipe_saved_ = false;
  }
  if (!error_.empty()) return error_;
  return std::nullopt;
}

std::optional<std::string> VideoSink::finish(const std::string& audio_path, std::int64_t,
                                             std::int64_t) {
  return finish(audio_path);
}

}  // namespace halcyone
