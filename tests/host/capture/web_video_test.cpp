/*
 * Checks the conversion of 70 Hz refreshes to 60 Hz video: which refresh each moment shows, where
 * the sound starts, how long pieces last and which command lines may ask for it. Moment m lies at
 * m / 60 s of machine time. Comparisons are multiplied by the frame rate and made in 128-bit
 * integers, so no rounding hides an error at a boundary.
 */
#include "host/capture/web_video.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "host/headless/headless_options.hpp"
#include "host/capture/video_pieces.hpp"

namespace halcyone {
namespace {

constexpr __int128 kSecond = 1'000'000'000;

// Walking the refreshes in order, each 60 Hz moment goes to the refresh whose retrace came last
// at or before it; none is skipped or shown twice, across any split into pieces.
TEST(WebVideo, EachMomentShowsTheLastRetraceBeforeIt) {
  // Moment 0 comes before the first retrace at 13.09 ms, so counting starts at moment 1 (16.67
  // ms), which refresh 0 shows, as refresh 1 starts only at 27.36 ms.
  std::int64_t moment = web_frames_before(0);
  for (std::int64_t n = 0; n < 30'000; ++n) {
    const std::int64_t copies = web_frames_of(n);
    ASSERT_GE(copies, 0);
    ASSERT_LE(copies, 1) << "a 70 Hz refresh is never on a 60 Hz display twice";
    for (std::int64_t c = 0; c < copies; ++c, ++moment) {
      const __int128 at = moment * kSecond;  // 60 x the moment's time
      ASSERT_LE(static_cast<__int128>(pc::retrace_start(n)) * kWebFrameRate, at) << n;
      ASSERT_GT(static_cast<__int128>(pc::retrace_start(n + 1)) * kWebFrameRate, at) << n;
    }
  }
  EXPECT_EQ(moment, web_frames_before(30'000));
}

TEST(WebVideo, SoundStartsAtTheFirstMoment) {
  for (const std::int64_t first : {0, 1, 2, 700, 4'321, 27'000}) {
    const pc::Nanos offset = web_audio_offset(first);
    // The sound is cut from the first retrace to the first moment: 16.67 - 13.09 = 3.58 ms for
    // refresh 0, and never more than one 60 Hz frame.
    EXPECT_GE(offset, 0) << first;
    EXPECT_LT(offset, 1'000'000'000 / kWebFrameRate + 1) << first;
    const __int128 start = static_cast<__int128>(pc::retrace_start(first) + offset) * kWebFrameRate;
    const __int128 moment = static_cast<__int128>(web_frames_before(first)) * kSecond;
    // Both sides are scaled by the frame rate, so this allows an error of one nanosecond.
    EXPECT_LE(start > moment ? start - moment : moment - start, kWebFrameRate) << first;
  }
}

TEST(WebVideo, PiecesLastTheirMomentsAndJoinWithoutAGap) {
  // Refreshes 0..999 hold moments 1..856 (retraces at 13.09 ms and 14.281 s), 1000..1006 the
  // next six.
  const std::string list =
      concat_list({"/tmp/a.mp4", "/tmp/b.mp4"}, {{0, 1'000}, {1'000, 7}}, WebVideo::four_three);
  EXPECT_EQ(list,
            "file '/tmp/a.mp4'\nduration 14.266666667\n"
            "file '/tmp/b.mp4'\nduration 0.100000000\n");
}

TEST(WebVideo, OptionNeedsAnMp4) {
  struct Case {
    std::vector<std::string_view> args;
    bool accepted;
    WebVideo web;
  };
  // The option may stand before or after the video it depends on, the extension matches in either
  // case, and no value means 4:3.
  const Case cases[] = {
      {{"--video", "a.mp4", "--for-web"}, true, WebVideo::four_three},
      {{"--for-web=4:3", "--video", "a.MP4"}, true, WebVideo::four_three},
      {{"--video", "a.mp4", "--for-web=16:9"}, true, WebVideo::sixteen_nine},
      {{"--video", "a.mp4"}, true, WebVideo::off},
      {{"--video", "a.mkv", "--for-web"}, false, WebVideo::off},
      {{"--for-web"}, false, WebVideo::off},
      {{"--video", "a.mp4", "--for-web=21:9"}, false, WebVideo::off},
  };
  for (const Case& c : cases) {
    const ParsedOptions parsed = parse_headless_options(c.args);
    ASSERT_EQ(parsed.options.has_value(), c.accepted) << c.args.back() << ": " << parsed.error;
    if (c.accepted) {
      EXPECT_EQ(parsed.options->for_web, c.web) << c.args.back();
    }
  }
}

}  // namespace
}  // namespace halcyone
