#pragma once
// An animation as the pack holds it: its palette, the frames as pictures, and their code.
#include <cstdint>
#include <vector>

#include "content/picture.hpp"
#include "content/rle_encoder.hpp"

namespace halcyone::content {

struct Animation {
  int width = 0;
  int height = 0;
  Palette palette{};
  Frames frames;
  std::vector<std::uint8_t> code;  // the frames back to back, exactly their share of the pack
};

}  // namespace halcyone::content
