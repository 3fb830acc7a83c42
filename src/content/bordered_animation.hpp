#pragma once
// The bordered animation: a kaleidoscope of stained glass, 20 frames of 100 x 100 in colours
// 0..31 that loop seamlessly (the lit cube wears them too). Its palette holds the 32 colours in
// eight banks of rising brightness (bank 0 the darkest, the one the frames use) and the light
// marker's colour at 255.
#include "content/animation.hpp"

namespace halcyone::content {

inline constexpr int kBorderedFrames = 20;
inline constexpr int kBankColours = 32;

Animation make_bordered_animation();

}  // namespace halcyone::content
