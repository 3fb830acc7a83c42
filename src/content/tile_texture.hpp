#pragma once
// The spinning tiles' texture: a glazed ceramic tile, 100 x 100, whose borders meet their
// opposite borders, so that copies side by side form one tiled floor.
#include "content/picture.hpp"

namespace halcyone::content {

PalettedPicture make_tile_texture();

}  // namespace halcyone::content
