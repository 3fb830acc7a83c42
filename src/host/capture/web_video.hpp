#pragma once
// A video for video sites (--for-web): 60 frames a second, which every site and display takes,
// each frame the refresh that a 60 Hz display shows at that moment, i.e. the last one whose
// retrace came at or before it. The moments are 60ths of a second of machine time, so that the
// pieces of a video agree on them without being told; the capture's first picture is shown from
// the first such moment at or after its retrace, and the sound is cut to start there too.
#include <cstdint>
#include <string>
#include <vector>

#include "pc/costs.hpp"

namespace halcyone {

enum class WebVideo { off, four_three, sixteen_nine };

inline constexpr int kWebFrameRate = 60;
// Every VGA pixel 9 x 10.8 pixels: 320 x 200 at 4:3 in the height of 2160 lines.
inline constexpr int kWebWidth = 2880;
inline constexpr int kWebHeight = 2160;
inline constexpr int kWebWideWidth = 3840;  // the same picture between black bars

// The 60 Hz moments before refresh n's retrace (from machine time 0).
std::int64_t web_frames_before(std::int64_t refresh);
// How often the picture of refresh n is shown: 0, 1 or 2 times.
inline std::int64_t web_frames_of(std::int64_t refresh) {
  return web_frames_before(refresh + 1) - web_frames_before(refresh);
}
// From the retrace of refresh `first` to the first 60 Hz moment at or after it, to the
// nanosecond: where the sound of a capture that starts with `first` is cut.
pc::Nanos web_audio_offset(std::int64_t first);

// ffmpeg's arguments for the pictures of a web video: scaling and H.264.
std::vector<std::string> web_video_arguments(WebVideo web);

}  // namespace halcyone
