#pragma once
// Content that must fit an exact byte count comes in levels of detail, 0 the plainest. The most
// detailed level whose honest encoding fits is chosen, and the encoder pads it to the count.
#include <cstddef>
#include <string>
#include <vector>

#include "content/content_error.hpp"
#include "content/picture.hpp"
#include "content/rle_encoder.hpp"

namespace halcyone::content {

struct FittedFrames {
  Frames frames;
  std::vector<std::uint8_t> code;  // exactly the count asked for
  int level = 0;
};

// make(level) -> Frames for level 0..levels-1, more detail (and more bytes) with each level.
template <class Make>
FittedFrames fit_frames(std::size_t total, int levels, Make&& make) {
  int lo = 0;
  int hi = levels - 1;
  int best = -1;
  Frames best_frames;
  // The most detailed level first: content is usually made to fit at full detail.
  if (Frames f = make(hi); rle_encoded_size(f) <= total) {
    best = hi;
    best_frames = std::move(f);
    lo = hi + 1;
  } else {
    --hi;
  }
  while (lo <= hi) {
    const int mid = (lo + hi + 1) / 2;
    Frames f = make(mid);
    if (rle_encoded_size(f) <= total) {
      best = mid;
      best_frames = std::move(f);
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  if (best < 0) {
    throw ContentError("even the plainest level needs more than " + std::to_string(total) + " bytes");
  }
  FittedFrames out;
  out.code = rle_encode_frames(best_frames, total);
  out.frames = std::move(best_frames);
  out.level = best;
  return out;
}

struct FittedPalette {
  Palette palette{};  // entries past the colours used stay black
  FittedFrames fitted;
  int colours = 0;
};

// One palette for all the pictures, with as many colours (up to `max_colours`) as lets their
// honest encoding fit `total` bytes; then encoded to exactly that.
FittedPalette fit_quantised(const std::vector<RgbPicture>& pictures, std::size_t total, int max_colours);

}  // namespace halcyone::content
