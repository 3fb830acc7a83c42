#pragma once
// The opening: a flight down a tunnel of glowing cloud, 40 frames of 160 x 100 in colours
// 0..223 that loop over the first 39 (the 40th is the frame that would follow the 39th), and
// three title overlays of 320 x 200 in colours 224..254 over colour 0, which is transparent.
#include <array>
#include <cstdint>
#include <vector>

#include "content/picture.hpp"
#include "content/rle_encoder.hpp"

namespace halcyone::content {

inline constexpr int kOpeningFrames = 40;
inline constexpr int kOpeningLoop = 39;
inline constexpr int kOverlayFirstColour = 224;
inline constexpr int kOverlayLastColour = 254;

struct OpeningAnimation {
  Palette palette{};              // colours 224..255 all 63, as the effect expects to replace them
  Frames frames;                  // 160 x 100 each
  std::vector<std::uint8_t> code;
  Palette reference{};            // the same colours with the overlays' own at 224..255
  std::array<IndexedPicture, 3> overlays;
  std::array<std::vector<std::uint8_t>, 3> overlay_code;
};

OpeningAnimation make_opening_animation();

}  // namespace halcyone::content
