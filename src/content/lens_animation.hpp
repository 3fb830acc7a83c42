#pragma once
// The lens animation: dawn over the sea. The sun comes up out of the water, the sky brightens
// and the stars go out while a tree grows on the island in front and comes into blossom. 257
// frames of 160 x 100 with large flat areas; the 256th, the full-grown tree, is the picture the
// lens then moves over, and the 257th (never shown) repeats it.
#include "content/animation.hpp"

namespace halcyone::content {

inline constexpr int kLensFrames = 257;
inline constexpr int kLensShownFrames = 256;

Animation make_lens_animation();

}  // namespace halcyone::content
