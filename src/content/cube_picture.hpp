#pragma once
// The sliding cube's background: light playing on water, 100 x 100 and seamless, in colours
// 0..127 that run from dark to bright, so that the effect's depth shift darkens it.
#include <cstdint>
#include <vector>

#include "content/picture.hpp"

namespace halcyone::content {

inline constexpr int kCubePictureColours = 128;

PalettedPicture make_cube_picture();

}  // namespace halcyone::content
