#pragma once
// The still showpiece: dusk over a calm sea, a mirror sphere and a golden ring standing in the
// water, rendered by ray tracing, 320 x 200 with its palette.
#include <cstdint>
#include <vector>

#include "content/picture.hpp"

namespace halcyone::content {

struct StillPicture {
  PalettedPicture picture;
  std::vector<std::uint8_t> code;  // exactly its share of the pack
};

StillPicture make_still_picture();

}  // namespace halcyone::content
