#include "host/capture/web_video.hpp"

namespace halcyone {

namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

}  // namespace

std::int64_t web_frames_before(std::int64_t refresh) {
  // Moments k / 60 s with k / 60 s < t, t the retrace: ceil(60 t / 1e9).
  const __int128 scaled = static_cast<__int128>(pc::retrace_start(refresh)) * kWebFrameRate;
  return static_cast<std::int64_t>((scaled + kNanosPerSecond - 1) / kNanosPerSecond);
}

pc::Nanos web_audio_offset(std::int64_t first) {
  const __int128 moment_scaled = static_cast<__int128>(web_frames_before(first)) * kNanosPerSecond;
  const __int128 retrace_scaled = static_cast<__int128>(pc::retrace_start(first)) * kWebFrameRate;
  return static_cast<pc::Nanos>((moment_scaled - retrace_scaled + kWebFrameRate / 2) / kWebFrameRate);
}

std::vector<std::string> web_video_arguments(WebVideo web) {
  // Whole blocks of 9 x 11 by nearest neighbour, then one smooth pass down to 10.8 lines a pixel:
  // the edges stay sharp and no row is a line taller than the next.
  std::string filter = "scale=" + std::to_string(kWebWidth) + ":2200:flags=neighbor,scale=" +
                       std::to_string(kWebWidth) + ":" + std::to_string(kWebHeight) +
                       ":flags=area,setsar=1";
  if (web == WebVideo::sixteen_nine) {
    filter += ",pad=" + std::to_string(kWebWideWidth) + ":" + std::to_string(kWebHeight) + ":" +
              std::to_string((kWebWideWidth - kWebWidth) / 2) + ":0:black";
  }
  // High profile with B-frames and a closed group of pictures every half second, at 60 Mbit/s
  // (what sites ask of 2160p60): they encode it again, and what they are given decides how sharp
  // that stays.
  return {"-vf", filter, "-c:v", "libx264", "-preset", "veryfast", "-profile:v", "high",
          "-bf", "2", "-g", "30", "-flags", "+cgop", "-b:v", "60M", "-maxrate", "68M",
          "-bufsize", "120M", "-pix_fmt", "yuv420p", "-threads", "6"};
}

}  // namespace halcyone
