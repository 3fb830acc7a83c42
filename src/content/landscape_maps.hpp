#pragma once
// The dot landscape's terrain: heights and colours of 256 rows x 128 columns that wrap from the
// last row to the first (and from the last column to the first). Heights up to 153 are the flat
// floor, lakes and meadows; the hills rise above it.
#include <cstdint>
#include <vector>

#include "content/picture.hpp"

namespace halcyone::content {

inline constexpr int kMapRows = 256;
inline constexpr int kMapColumns = 128;
inline constexpr int kFloorHeight = 153;

struct LandscapeMaps {
  std::vector<std::uint8_t> heights;  // row-major, 256 x 128
  std::vector<std::uint8_t> colours;
  Palette palette{};
};

LandscapeMaps make_landscape_maps();

}  // namespace halcyone::content
