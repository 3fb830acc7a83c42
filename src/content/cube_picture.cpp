#include "content/cube_picture.hpp"

#include <cmath>

#include "content/content_math.hpp"

namespace halcyone::content {
namespace {

constexpr int kSize = 100;
// The cube takes the picture's colour less its depth (13..75 where it is drawn): with the water
// in the upper half of one dark-to-bright ramp, that is the same water in shadow, darker the
// deeper, and only the darkest water at the far side wraps into the grey ramp above.
constexpr int kLowestColour = 64;

// Brightness 0..1 of the caustic network at (u, v) on the unit torus.
double caustics(double u, double v) {
  // The cells are warped a little so that the network does not look like a grid of polygons.
  const double wu = u + 0.035 * fbm2(u * 4, v * 4, 4, 4, 3, 0.5, 11);
  const double wv = v + 0.035 * fbm2(u * 4 + 9.0, v * 4, 4, 4, 3, 0.5, 12);
  const CellDistance a = cellular2(wu, wv, 5, 21);
  const CellDistance b = cellular2(wu + 0.37, wv + 0.61, 8, 22);
  const double la = exponential(-9.0 * (a.second - a.nearest));
  const double lb = exponential(-11.0 * (b.second - b.nearest));
  const double depth = 0.5 + 0.5 * fbm2(u * 3, v * 3, 3, 3, 4, 0.5, 23);
  return clamp01(0.10 + 0.16 * depth + 0.55 * la + 0.30 * lb + 0.35 * la * lb);
}

}  // namespace

PalettedPicture make_cube_picture() {
  PalettedPicture out;
  // The water in the upper part of the ramp; below it the same water deeper in shadow, which
  // only the cube shows.
  set_ramp(out.palette, 0, kLowestColour, {hex(0x000000), hex(0x020C1C), hex(0x061E3C)});
  set_ramp(out.palette, kLowestColour, kCubePictureColours - 1,
           {hex(0x061E3C), hex(0x0A3C60), hex(0x0E6074), hex(0x2A9A9E), hex(0x86DCD0), hex(0xF4FFF6)});
  // The effect puts a grey ramp over the upper half at run time; the same ramp here keeps the
  // previews honest.
  for (int i = 0; i < 128; ++i) {
    const auto g = static_cast<std::uint8_t>(i / 2);
    set_colour(out.palette, 128 + i, {g, g, g});
  }
  out.picture = {kSize, kSize, std::vector<std::uint8_t>(kSize * kSize)};
  constexpr int kSub = 2;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      double acc = 0;
      for (int sy = 0; sy < kSub; ++sy) {
        for (int sx = 0; sx < kSub; ++sx) {
          acc += caustics((x + (sx + 0.5) / kSub) / kSize, (y + (sy + 0.5) / kSub) / kSize);
        }
      }
      out.picture.pixels[static_cast<std::size_t>(y) * kSize + x] = static_cast<std::uint8_t>(
          kLowestColour + round_to_int(acc / (kSub * kSub) * (kCubePictureColours - 1 - kLowestColour)));
    }
  }
  return out;
}

}  // namespace halcyone::content
