/*
 * Checks how a capture is divided among jobs, how its pieces are listed for joining, and which
 * options are handed on to the run of a piece. A piece is a first refresh and a count, and its
 * listed length comes from retrace times. The paths in the list are only text here, so no files
 * are needed.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "host/headless/headless_options.hpp"
#include "host/capture/video_pieces.hpp"

namespace halcyone {
namespace {

TEST(VideoPieces, SplitsTheCaptureIntoAdjacentPieces) {
  struct Case {
    std::int64_t first, count;
    int jobs;
    std::vector<std::int64_t> lengths;
  };
  // Five seconds are about 350 refreshes, so 1,001 of them fill two pieces however many jobs there
  // are, cut at 1,001 / 2 = 500. 349 refreshes last 4.98 s and stay whole, and an empty capture
  // gives no pieces.
  const Case cases[] = {
      {27, 27'180, 6, {4'530, 4'530, 4'530, 4'530, 4'530, 4'530}},
      {0, 1'001, 6, {500, 501}},  // no piece shorter than five seconds
      {5, 349, 6, {349}},
      {0, 7, 1, {7}},
      {0, 2'100, 4, {525, 525, 525, 525}},
      {0, 0, 6, {}},
  };
  for (const Case& c : cases) {
    const auto pieces = split_capture(c.first, c.count, c.jobs);
    ASSERT_EQ(pieces.size(), c.lengths.size()) << c.count;
    std::int64_t next = c.first;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      EXPECT_EQ(pieces[k].first, next) << c.count << " piece " << k;
      EXPECT_EQ(pieces[k].count, c.lengths[k]) << c.count << " piece " << k;
      next += pieces[k].count;
    }
    EXPECT_EQ(next, c.first + c.count);
  }
}

TEST(VideoPieces, ListGivesEachPieceItsExactLength) {
  // 1,000 refreshes of 359,200 / 25,175,000 s: 14.268123138 s, to the nanosecond (truncated).
  const std::string list = concat_list({"/tmp/a.mp4", "/tmp/b.mp4"}, {{0, 1'000}, {1'000, 7}});
  // The second length is 7 x 14.268123138 ms = 99.876861966 ms, cut to the nanosecond.
  EXPECT_EQ(list,
            "file '/tmp/a.mp4'\nduration 14.268123138\n"
            "file '/tmp/b.mp4'\nduration 0.099876861\n");
  EXPECT_EQ(exact_seconds(pc::retrace_start(1'000)), "14.281213138");
  EXPECT_EQ(parse_seconds(exact_seconds(pc::retrace_start(1'234))), pc::retrace_start(1'234));
}

TEST(VideoPieces, PiecesRerunWhatShapesTheRunOnly) {
  const std::vector<std::string_view> args = {
      "--keys", "14", "--video", "a.mp4", "--no-xms", "--cpu", "486", "--from", "3",
      "--esc-after", "5", "--frame-log", "f.tsv", "--jobs", "3", "--no-sound", "--xms-kb", "9"};
  const auto parsed = parse_headless_options(args);
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_EQ(parsed.options->jobs, 3);
  // The video, window, frame log and jobs options go together with their values; the others keep
  // their order.
  EXPECT_EQ(parsed.options->run_args,
            (std::vector<std::string>{"--keys", "14", "--no-xms", "--cpu", "486", "--esc-after",
                                      "5", "--no-sound", "--xms-kb", "9"}));
  for (const std::string_view bad : {"0", "65", "x"}) {
    const std::vector<std::string_view> jobs = {"--jobs", bad};
    EXPECT_FALSE(parse_headless_options(jobs).options) << bad;
  }
  EXPECT_EQ(parse_headless_options(std::vector<std::string_view>{}).options->jobs, kVideoJobs);
}

}  // namespace
}  // namespace halcyone
