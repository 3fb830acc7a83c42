#pragma once
// Gives true-colour pictures a palette: median cut over their 6-bit colours, refined by a few
// rounds of k-means, then every pixel mapped to its nearest entry. Several pictures (the frames
// of an animation) share one palette.
#include <cstdint>
#include <vector>

#include "content/picture.hpp"

namespace halcyone::content {

struct Quantised {
  std::vector<Dac> colours;                         // at most the count asked for
  std::vector<std::vector<std::uint8_t>> indices;   // per picture, first_index + entry
};

Quantised quantise(const std::vector<const RgbPicture*>& pictures, int count, int first_index = 0);

}  // namespace halcyone::content
