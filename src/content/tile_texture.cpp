#include "content/tile_texture.hpp"

#include <algorithm>
#include <cmath>

#include "content/content_math.hpp"
#include "content/quantise.hpp"

namespace halcyone::content {
namespace {

constexpr int kSize = 100;
constexpr int kSubsamples = 3;

// The design on the unit square, centred at the origin (-0.5..0.5 on both axes).
struct Design {
  double grout = 0.018;       // half the joint between two tiles
  double star = 0.205;        // half side of the two squares that make the eight-pointed star
  double line = 0.011;        // half width of the raised outlines (two texels in all, with the
                              // edges in colours between)
  double ring = 0.335;        // radius of the ring round the star
  double corner = 0.175;      // radius of the quarter discs at the corners
  double diamond = 0.085;     // half diagonal of the diamonds at the edge midpoints
  // The joints and the ring are dark blue, close to the glaze: a thin line of strong contrast
  // crawls when the tiles turn small, these only shade the blue.
  Rgb grout_colour = hex(0x0E1E58);
  Rgb ring_colour = hex(0x0C1A4C);
  Rgb glaze = hex(0x173E93);
  Rgb glaze_deep = hex(0x0C2462);
  Rgb cream = hex(0xEDE3C6);
  Rgb gold = hex(0xD9A12A);
  Rgb terracotta = hex(0xC2552D);
  Rgb turquoise = hex(0x2AA6A0);
};

constexpr Design kDesign{};

double box(double x, double y, double half) { return std::max(std::fabs(x), std::fabs(y)) - half; }

double star_distance(double x, double y) {
  constexpr double kHalfRoot2 = 0.70710678118654752440;
  const double rx = (x + y) * kHalfRoot2;
  const double ry = (y - x) * kHalfRoot2;
  return std::min(box(x, y, kDesign.star), box(rx, ry, kDesign.star));
}

struct Sample {
  Rgb colour;
  double height;  // relief: grout low, outlines high
};

Sample sample(double x, double y, double u, double v) {
  const Design& d = kDesign;
  const double edge = 0.5 - std::max(std::fabs(x), std::fabs(y));
  const double r = std::sqrt(x * x + y * y);
  const double s = star_distance(x, y);
  const double corner = std::sqrt((0.5 - std::fabs(x)) * (0.5 - std::fabs(x)) +
                                  (0.5 - std::fabs(y)) * (0.5 - std::fabs(y)));
  const double dia = std::min(std::fabs(std::fabs(x) - 0.5) + std::fabs(y),
                              std::fabs(x) + std::fabs(std::fabs(y) - 0.5)) - d.diamond;
  const double mottle = fbm2(u * 6, v * 6, 6, 6, 4, 0.55, 71);

  Rgb c = mix(d.glaze, d.glaze_deep, clamp01(0.5 + 0.9 * mottle));
  double h = 0.0;
  auto outline = [&](double dist, Rgb colour) {
    const double a = 1.0 - smoothstep(d.line * 0.6, d.line * 1.4, std::fabs(dist));
    if (a > 0) {
      c = mix(c, colour, a);
      h = std::max(h, a);
    }
  };
  if (dia < 0) c = mix(d.turquoise, d.turquoise * 0.7, clamp01(0.5 + mottle));
  outline(dia, d.gold);
  if (corner < d.corner) {
    c = mix(d.terracotta, d.terracotta * 0.75, clamp01(0.5 + mottle));
    if (corner < d.corner * 0.45) c = d.cream;
  }
  outline(corner - d.corner, d.gold);
  outline(corner - d.corner * 0.45, d.gold);
  outline(r - d.ring, d.ring_colour);
  if (s < 0) {
    c = mix(d.cream, d.cream * 0.86, clamp01(0.5 + mottle));
    // An eight-petalled flower in the star's middle.
    const double a = arctangent2(y, x);
    const double petal = 0.135 * (0.55 + 0.45 * std::fabs(cosine(4.0 * a)));
    if (r < petal) c = mix(d.glaze, d.glaze_deep, clamp01(0.4 + r * 3));
    if (r < 0.035) c = d.gold;
    outline(r - petal, d.gold);
  }
  outline(s, d.gold);
  if (edge < d.grout) {
    c = d.grout_colour * (0.8 + 0.3 * mottle);
    h = -1.0;
  } else {
    h -= 0.8 * (1.0 - smoothstep(d.grout, d.grout * 3.0, edge));  // rounded tile edge
  }
  return {c, h};
}

}  // namespace

PalettedPicture make_tile_texture() {
  RgbPicture rgb(kSize, kSize);
  const double e = 0.5 / (kSize * kSubsamples);
  for (int py = 0; py < kSize; ++py) {
    for (int px = 0; px < kSize; ++px) {
      Rgb acc;
      for (int sy = 0; sy < kSubsamples; ++sy) {
        for (int sx = 0; sx < kSubsamples; ++sx) {
          const double u = (px + (sx + 0.5) / kSubsamples) / kSize;
          const double v = (py + (sy + 0.5) / kSubsamples) / kSize;
          const double x = u - 0.5;
          const double y = v - 0.5;
          const Sample s = sample(x, y, u, v);
          // Light from the upper left on the relief, and a glaze sheen.
          const double dx = sample(x + e, y, u + e, v).height - sample(x - e, y, u - e, v).height;
          const double dy = sample(x, y + e, u, v + e).height - sample(x, y - e, u, v - e).height;
          const double slope = clamp(-(dx + dy) * 0.35, -0.45, 0.45);
          // (the sheen stays off the joints, so neighbouring tiles meet in plain grout)
          const double edge = 0.5 - std::max(std::fabs(x), std::fabs(y));
          const double sheen = 0.10 * smoothstep(0.25, 0.0, std::fabs(u + v - 0.72)) *
                               smoothstep(kDesign.grout, kDesign.grout * 3.0, edge);
          acc = acc + s.colour * (1.0 + slope) + Rgb{sheen, sheen, sheen};
        }
      }
      rgb.at(px, py) = acc * (1.0 / (kSubsamples * kSubsamples));
    }
  }
  const Quantised q = quantise({&rgb}, 256);
  PalettedPicture out;
  for (std::size_t i = 0; i < q.colours.size(); ++i) set_colour(out.palette, static_cast<int>(i), q.colours[i]);
  out.picture = {kSize, kSize, q.indices[0]};
  return out;
}

}  // namespace halcyone::content
