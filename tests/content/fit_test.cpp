/*
 * Checks fit_frames against frames of known cost: it must pick the finest of five levels whose
 * run-length code fits the budget, fill that budget exactly, and throw when even level 0 is too
 * big.
 */
#include "content/fit.hpp"

#include <gtest/gtest.h>

#include "content/content_error.hpp"
#include "services/rle.hpp"

namespace halcyone::content {
namespace {

// Level n: frames striped every 16 >> n pixels, so each level costs more than the one before.
Frames striped(int level) {
  Frames frames(3, std::vector<std::uint8_t>(1'000));
  for (std::size_t f = 0; f < frames.size(); ++f) {
    for (std::size_t i = 0; i < 1'000; ++i) frames[f][i] = static_cast<std::uint8_t>((i >> (4 - level)) + f);
  }
  return frames;
}

TEST(FitFrames, TakesTheMostDetailedLevelThatFitsAndPadsItToTheCount) {
  for (int want = 0; want <= 4; ++want) {
    SCOPED_TRACE(want);
    // An exact budget leaves no room for the next level; level 4 has none above it, so its 500
    // spare bytes must come out as padding.
    const std::size_t budget = rle_encoded_size(striped(want)) + (want == 4 ? 500 : 0);
    const FittedFrames fitted = fit_frames(budget, 5, striped);
    EXPECT_EQ(fitted.level, want);
    EXPECT_EQ(fitted.frames, striped(want));
    ASSERT_EQ(fitted.code.size(), budget);
    std::size_t at = 0;
    for (const auto& frame : fitted.frames) {
      std::vector<std::uint8_t> got(frame.size());
      const RleResult r = rle_decode(std::span(fitted.code).subspan(at), got);
      EXPECT_EQ(got, frame);
      at += r.consumed;
    }
    // The decoder has to consume the padding as well, as part of the frames' own codes.
    EXPECT_EQ(at, budget);
  }
  EXPECT_THROW(fit_frames(rle_encoded_size(striped(0)) - 1, 5, striped), ContentError);
}

}  // namespace
}  // namespace halcyone::content
