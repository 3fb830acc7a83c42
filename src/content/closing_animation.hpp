#pragma once
// The closing lens animation: a ringed planet turning once in 100 frames of 160 x 100 while
// its moon goes once round it, so that the loop is seamless. The first frame alone is a
// finished picture, since with little memory it is all the effect shows.
#include "content/animation.hpp"

namespace halcyone::content {

inline constexpr int kClosingFrames = 100;

Animation make_closing_animation();

}  // namespace halcyone::content
