#pragma once
// The paths of the two moving lights: closed loops of (x, y, z) points, one per frame, that keep
// close to the object they light, so that its near faces are always partly lit.
#include <cstdint>
#include <vector>

namespace halcyone::content {

struct LightPoint {
  std::int16_t x, y, z;
};

// The lit cube's light: 151 points circling the cube centred near (160, 100, 138) just outside
// its faces. The effect adds 30 to z, after which the loop runs from in front of the cube (where
// its cross shows over the faces) to behind it.
std::vector<LightPoint> make_cube_light_path();

// The spot-lit logo's light: 161 points sweeping close in front of the logo turning about
// (160, 100, 200).
std::vector<LightPoint> make_logo_light_path();

// Little-endian (x, y, z) words, as the effects read them.
std::vector<std::uint8_t> serialise(const std::vector<LightPoint>& path);

}  // namespace halcyone::content
