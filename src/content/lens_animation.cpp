/*
 * Draws a 160 x 100 sunrise over the sea, with an island and a growing tree, and returns the
 * frames together with their encoding at an exact byte count. make_lens_animation hands render_all
 * to fit_frames as the source of eight levels of detail. render_all builds one tree for the level,
 * then paints the frames in parallel, back to front, through Canvas. A frame depends on its number
 * and on fixed seeds, not on the frame before it. One palette serves all the frames, so the dawn
 * is made by choosing brighter indices as time passes.
 */
#include "content/lens_animation.hpp"

#include <algorithm>
#include <cmath>

#include "content/content_math.hpp"
#include "content/fit.hpp"
#include "content/pack_layout.hpp"
#include "content/parallel.hpp"

namespace halcyone::content {
namespace {

constexpr int kW = 160;
constexpr int kH = 100;

// Palette layout: ramps for each part of the picture.
constexpr int kBlack = 0;
// The ranges follow one another without gaps, such as 57 + 40 = 97 for the sea and the sun.
// Lengthening a ramp means moving every start after it. The wave crests also recognise sea and
// glitter by these ranges.
constexpr int kSky = 1, kSkyCount = 56;         // night blue to morning gold
constexpr int kSea = 57, kSeaCount = 40;        // the sky's colours, darker
constexpr int kSun = 97, kSunCount = 12;        // the disc, top to bottom
constexpr int kGlitter = 109, kGlitterCount = 8;
constexpr int kIsland = 117, kIslandCount = 6;  // dark to lit
constexpr int kBark = 123, kBarkCount = 4;
constexpr int kLeaf = 127, kLeafCount = 6;
constexpr int kBlossom = 133, kBlossomCount = 5;
constexpr int kStar = 138;
constexpr int kBird = 139;
constexpr int kCloud = 140, kCloudCount = 10;   // dark to lit by the sun from below
constexpr int kSail = 150, kSailCount = 3;      // shadowed to sunlit canvas
constexpr int kHull = 153;

struct Layout {
  int horizon = 62;
  double sun_x = 106.0;
  double sun_radius = 15.0;       // pixels across
  double sun_start_y = 76.0, sun_end_y = 36.0;
  double tree_x = 42.0, tree_y = 57.0;
  double trunk_length = 15.0;
  double boat_x = 124.0;
};

// Streaks of cloud across the sun's path; the rising sun lights their undersides.
struct CloudStreak {
  double y, x0, x1, thickness;
};
constexpr CloudStreak kClouds[] = {
    {27.0, 54.0, 160.0, 3.2}, {38.0, 76.0, 150.0, 2.6}, {46.0, 20.0, 118.0, 3.0}, {53.0, 92.0, 160.0, 2.0}};

constexpr Layout kLayout{};

// Time runs 0..1 over the shown frames.
double dawn(double t) { return smoothstep(0.0, 0.85, t); }

// Sky colour index for row y at time t: the bright band climbs as the sun rises.
int sky_index(double y, double t) {
  const double light = dawn(t);
  const double h = (kLayout.horizon - y) / kLayout.horizon;  // 0 at the horizon, 1 at the top
  // At full light v runs from 1 at the horizon to 0.25 at the top, giving steps 55 (56 before the
  // clamp) and 14. With no light the horizon gets 0.12, step 6, and the top step 0.
  const double v = light * (1.0 - 0.75 * h) + (1.0 - light) * 0.12 * (1.0 - h);
  return kSky + std::clamp(static_cast<int>(v * kSkyCount), 0, kSkyCount - 1);
}

struct Branch {
  double x0, y0, angle, length, width;
  double birth, growth;  // time it starts and how long it takes to reach full length
  int depth;
};

struct Tip {
  double x, y;
  double birth;
  std::uint32_t seed;
};

struct Tree {
  std::vector<Branch> branches;
  std::vector<Tip> tips;
};

// Adds a branch before its children, depth first, so that parents are painted under them. At
// max_depth the branch leaves a tip instead, whose seed lets each frame draw the same leaves
// again.
void grow(Tree& tree, Rng& rng, double x, double y, double angle, double length, double width,
          double birth, int depth, int max_depth) {
  const double growth = 0.10 + 0.02 * depth;
  tree.branches.push_back({x, y, angle, length, width, birth, growth, depth});
  const double ex = x + cosine(angle) * length;
  const double ey = y - sine(angle) * length / kPixelAspect;
  if (depth == max_depth) {
    tree.tips.push_back({ex, ey, birth + growth, rng.next()});
    return;
  }
  const int children = depth < 2 ? 2 : 2 + (rng.below(3) == 0 ? 1 : 0);
  for (int c = 0; c < children; ++c) {
    // One generator serves the whole walk, so a draw added or moved here reshapes every branch
    // that follows.
    const double spread = 0.45 + 0.25 * rng.uniform();
    const double side = children == 2 ? (c == 0 ? -1.0 : 1.0) : (c - 1.0);
    const double a = angle + side * spread + 0.12 * (rng.uniform() - 0.5) + 0.06;  // leaning to the sun
    const double l = length * (0.70 + 0.12 * rng.uniform());
    grow(tree, rng, ex, ey, a, l, width * 0.68, birth + growth * 0.85, depth + 1, max_depth);
  }
}

Tree make_tree(int max_depth) {
  Tree tree;
  Rng rng(5150);
  grow(tree, rng, kLayout.tree_x, kLayout.tree_y, kPi / 2, kLayout.trunk_length, 4.4, 0.05, 0, max_depth);
  // Rescale the times so that the last tip opens at 0.8.
  double last = 0;
  for (const Tip& t : tree.tips) last = std::max(last, t.birth);
  // All tips have the same depth and so the same time. With max_depth 5 that is 0.845, k is about
  // 0.947 and the tips move to about 0.80. Times are scaled around 0.05, so the trunk's start
  // stays put.
  const double k = 0.8 / last;
  for (Branch& b : tree.branches) {
    b.birth = 0.05 + (b.birth - 0.05) * k;
    b.growth *= k;
  }
  for (Tip& t : tree.tips) t.birth = 0.05 + (t.birth - 0.05) * k;
  return tree;
}

struct Canvas {
  std::vector<std::uint8_t> px = std::vector<std::uint8_t>(kW * kH, kBlack);
  // Drops anything outside the picture, so shapes may hang over an edge. get has no such check and
  // needs coordinates inside.
  void put(int x, int y, int c) {
    if (x >= 0 && x < kW && y >= 0 && y < kH) px[static_cast<std::size_t>(y) * kW + x] = static_cast<std::uint8_t>(c);
  }
  int get(int x, int y) const { return px[static_cast<std::size_t>(y) * kW + x]; }
};

// A thick line with round ends, in display proportions.
void stroke(Canvas& c, double x0, double y0, double x1, double y1, double half, int colour) {
  const int xa = static_cast<int>(std::floor(std::min(x0, x1) - half - 1));
  const int xb = static_cast<int>(std::ceil(std::max(x0, x1) + half + 1));
  const int ya = static_cast<int>(std::floor(std::min(y0, y1) - half - 1));
  const int yb = static_cast<int>(std::ceil(std::max(y0, y1) + half + 1));
  const double dx = x1 - x0;
  const double dy = (y1 - y0) * kPixelAspect;
  const double len2 = dx * dx + dy * dy;
  for (int y = std::max(0, ya); y <= std::min(kH - 1, yb); ++y) {
    for (int x = std::max(0, xa); x <= std::min(kW - 1, xb); ++x) {
      const double qx = x + 0.5 - x0;
      const double qy = (y + 0.5 - y0) * kPixelAspect;
      // t marks the nearest point on the segment, and clamping it makes the ends round. A branch
      // at the moment of its birth has no length; the test for 0 avoids the division and leaves a
      // dot.
      const double t = len2 == 0 ? 0.0 : clamp01((qx * dx + qy * dy) / len2);
      const double ex = qx - t * dx;
      const double ey = qy - t * dy;
      if (ex * ex + ey * ey <= half * half) c.put(x, y, colour);
    }
  }
}

void disc(Canvas& c, double cx, double cy, double r, int colour) {
  for (int y = static_cast<int>(cy - r - 1); y <= static_cast<int>(cy + r + 1); ++y) {
    for (int x = static_cast<int>(cx - r - 1); x <= static_cast<int>(cx + r + 1); ++x) {
      const double dx = x + 0.5 - cx;
      const double dy = (y + 0.5 - cy) * kPixelAspect;
      if (dx * dx + dy * dy <= r * r) c.put(x, y, colour);
    }
  }
}

// The island: a headland whose ridge falls from the left edge to the water and whose cliff
// leans out over the sea. Row of its top at column x (kH where there is none).
double island_top(int x) {
  // At x 0 the top lies at rows 52 to 54, depending on the noise, and toward x 80 it sinks to row
  // 63, just under the horizon. At the tree's column 42 it is about 55 to 56.5, so the root at row
  // 57 stands in the ground.
  const double u = x / 80.0;
  if (u >= 1.0) return kH;
  const double hill = 1.0 - u * u;
  return kLayout.horizon - 9.0 * hill - 2.0 * hill * (0.5 + 0.5 * noise2(x / 7.0, 0.5, 64, 64, 501)) + 1.0;
}

bool on_island(int x, int y) {
  if (y < island_top(x)) return false;
  const double cliff = 80.0 - std::max(0.0, y - kLayout.horizon + 1.0) * 0.9 + 1.5 * noise2(y / 3.0, 2.5, 64, 64, 505);
  return x < cliff;
}

Frames render_all(int detail) {
  const Layout& L = kLayout;
  // Details 0 to 7 give tree depths 5 to 8, two details to each depth, and the odd ones let more
  // tips blossom. A deeper tree uses its random draws differently, so it is another tree and not
  // the same one with twigs added.
  const Tree tree = make_tree(5 + detail / 2);
  const double blossom_share = 0.35 + 0.25 * (detail % 2);
  Frames frames(kLensFrames);
  // Frames may run at the same time: the tree is only read, each call writes just its own slot,
  // and the vector already has its full size. Nothing may carry over from one frame to the next.
  parallel_for(kLensFrames, [&](int f) {
    // Frames from kLensShownFrames - 1 on stay at t 1, though f still moves the waves and the
    // glitter. kLensShownFrames must be above 1, or this divides by zero.
    const double t = std::min(f, kLensShownFrames - 1) / static_cast<double>(kLensShownFrames - 1);
    Canvas c;
    const double light = dawn(t);
    const double sun_y = mix(L.sun_start_y, L.sun_end_y, smoothstep(0.0, 1.0, t));
    // Sky, stars, sun.
    for (int y = 0; y < L.horizon; ++y) {
      const int s = sky_index(y + 0.5, t);
      for (int x = 0; x < kW; ++x) c.put(x, y, s);
    }
    for (int k = 0; k < 40; ++k) {
      const std::uint32_t h = hash_cell(k, 0, 0, 502);
      const int x = static_cast<int>(h % kW);
      const int y = static_cast<int>((h >> 8) % (L.horizon - 14));
      // A star goes out when the light passes its threshold: up to 0.7 at the top, at most about
      // 0.37 on row 47, so low stars tend to fade first. The hash leaves out f, which keeps the
      // stars in place.
      if (light < 0.35 + 0.35 * ((h >> 16) & 0xFF) / 255.0 * (1.0 - y / 50.0)) c.put(x, y, kStar);
    }
    const double ry = L.sun_radius / kPixelAspect;
    for (int y = static_cast<int>(sun_y - ry - 1); y <= static_cast<int>(sun_y + ry + 1) && y < L.horizon; ++y) {
      if (y < 0) continue;
      const double dy = (y + 0.5 - sun_y) / ry;
      if (dy * dy >= 1.0) continue;
      // Stripes across the lower half, thinning toward the middle.
      if (dy > 0.15 && static_cast<int>((dy - 0.15) * 9.0) % 2 == 1) continue;
      const double half = L.sun_radius * std::sqrt(1.0 - dy * dy);
      const int colour = kSun + std::clamp(static_cast<int>((dy + 1.0) / 2.0 * kSunCount), 0, kSunCount - 1);
      for (int x = static_cast<int>(L.sun_x - half + 0.5); x < static_cast<int>(L.sun_x + half + 0.5); ++x) c.put(x, y, colour);
    }
    for (int k = 0; k < static_cast<int>(std::size(kClouds)); ++k) {
      const CloudStreak& cl = kClouds[k];
      const double mid = (cl.x0 + cl.x1) / 2.0, half_width = (cl.x1 - cl.x0) / 2.0;
      for (int x = std::max(0, static_cast<int>(cl.x0)); x < std::min(kW, static_cast<int>(cl.x1)); ++x) {
        const double u = (x + 0.5 - mid) / half_width;
        const double swell = 0.55 + 0.45 * noise2(x / 9.0, k * 3.0, 64, 64, 506);
        const double th = cl.thickness * (1.0 - u * u) * swell;
        const double centre = cl.y + 1.2 * noise2(x / 14.0, k * 3.0 + 1.0, 64, 64, 507);
        for (int y = static_cast<int>(centre - th); y <= static_cast<int>(centre + th); ++y) {
          if (y < 0 || y >= L.horizon) continue;
          const double below = clamp01((y + 0.5 - (centre - th)) / (2.0 * th + 1e-9));  // 0 top, 1 rim
          const double lit = light * (0.25 + 0.75 * below * below);
          c.put(x, y, kCloud + std::clamp(static_cast<int>(lit * kCloudCount), 0, kCloudCount - 1));
        }
      }
    }
    // Sea: the sky mirrored and darkened, the sun's path in broken streaks.
    for (int y = L.horizon; y < kH; ++y) {
      const double mirror = 2.0 * L.horizon - y;
      const int sky = sky_index(mirror, t) - kSky;
      const int wave = (y * 7 + f / 8) % 5 == 0 ? 1 : 0;
      // The 56 sky steps are scaled to 40 and then darkened: step 55 becomes 39 and ends at 36, or
      // at 35 on the one row in five that carries a wave.
      const int s = kSea + std::clamp(sky * kSeaCount / kSkyCount - 3 - wave, 0, kSeaCount - 1);
      for (int x = 0; x < kW; ++x) c.put(x, y, s);
      const double depth = (y - L.horizon + 1.0) / (kH - L.horizon);
      // With the larger edge first the step runs backwards: 0 until the sun's centre has climbed
      // to row 66, 1 from row 56 upward.
      const double sun_seen = smoothstep(L.horizon + 4.0, L.horizon - 6.0, sun_y);
      if (sun_seen > 0) {
        const double wobble = noise2(y * 0.7, f / 40.0, 64, 64, 503);
        const double half = (3.0 + 16.0 * depth) * sun_seen * (0.6 + 0.4 * wobble);
        const double centre = L.sun_x + 4.0 * noise2(y * 0.3, f / 60.0, 64, 64, 504);
        if ((y + f / 6) % 3 != 0 && half > 0.8) {
          const int g = kGlitter + std::clamp(static_cast<int>(light * kGlitterCount), 0, kGlitterCount - 1);
          for (int x = static_cast<int>(centre - half); x < static_cast<int>(centre + half); ++x) c.put(x, y, g);
        }
      }
    }
    // Wave crests catch the morning light: short bright dashes with a dark trough under them,
    // longer and farther apart toward the viewer, growing in number as the sun rises.
    const double crests = 0.55 * clamp01((t - 0.8) / 0.2);
    for (int y = L.horizon + 1; crests > 0 && y + 1 < kH; ++y) {
      const double depth = (y - L.horizon + 1.0) / (kH - L.horizon);
      const int period = 3 + static_cast<int>(9.0 * depth);
      const int length = 1 + static_cast<int>(3.0 * depth);
      const int drift = static_cast<int>(f * (0.1 + 0.3 * depth)) + static_cast<int>(hash_cell(y, 1, 0, 508) % 97);
      for (int x = 0; x < kW; ++x) {
        const int phase = x + drift;
        if (phase % period >= length) continue;
        // The hash goes by the number of the dash, not by its column, so a dash keeps its choice
        // while it drifts left. As crests only grows, up to 0.55 or 141 of the 256 values, a dash
        // once lit stays lit.
        if ((hash_cell(phase / period, y, 0, 509) & 0xFF) >= crests * 256) continue;
        // The canvas is read back here, so this pass must come after the sea and the glitter but
        // before the boat and the island. Whatever is not glitter is taken for sea: an island
        // pixel would turn into the brightest sea colour.
        const int sea = c.get(x, y);
        const bool glitter = sea >= kGlitter && sea < kGlitter + kGlitterCount;
        c.put(x, y, glitter ? kGlitter + kGlitterCount - 1 : std::min(kSea + kSeaCount - 1, sea + 7));
        // The loop ends one row early so that this read stays inside the canvas.
        const int under = c.get(x, y + 1);
        if (under >= kSea && under < kSea + kSeaCount) c.put(x, y + 1, std::max(kSea, under - 4));
      }
    }
    // A sailing boat on the horizon, its sail turned to the sunrise.
    for (int y = L.horizon - 9; y < L.horizon; ++y) {
      const int row = y - (L.horizon - 9);
      for (int x = 0; x <= row / 2 + 1; ++x) {
        // The last pixel of each row, on the side away from the sun, stays in shadow; the others
        // step from shade 1 to 2 when the light reaches 0.5.
        const int shade = x == row / 2 + 1 ? 0 : 1 + static_cast<int>(light * (kSailCount - 2) + 0.5);
        c.put(static_cast<int>(L.boat_x) + x, y, kSail + std::min(kSailCount - 1, shade));
      }
      if (row > 2) c.put(static_cast<int>(L.boat_x) - 1, y, kSail);  // the jib in shadow
    }
    for (int x = -3; x <= 6; ++x) c.put(static_cast<int>(L.boat_x) + x, L.horizon, kHull);
    for (int x = -2; x <= 5; ++x) c.put(static_cast<int>(L.boat_x) + x, L.horizon + 1, kHull);
    // The island, its ridge and cliff face catching the light as the sun comes up.
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        if (!on_island(x, y)) continue;
        const bool ridge = y - island_top(x) < 1.5 && x > 16;
        const bool face = !on_island(x + 1, y) || !on_island(x + 2, y);
        int shade = 1;
        // Lit pixels climb from shade 1 to 5 with the light, while the rest of the island stays at
        // 1.
        if (ridge || face) shade = 1 + static_cast<int>(light * (kIslandCount - 2));
        c.put(x, y, kIsland + std::min(kIslandCount - 1, shade));
      }
    }
    // The tree.
    for (const Branch& b : tree.branches) {
      if (t < b.birth) continue;
      const double grown = clamp01((t - b.birth) / b.growth);
      const double len = b.length * grown;
      const double x1 = b.x0 + cosine(b.angle) * len;
      const double y1 = b.y0 - sine(b.angle) * len / kPixelAspect;
      // The trunk's width of 4.4 gives a half width of 0.88 at t 0 and 2.2 at t 1. A twig of depth
      // 5 is at most 0.64 wide, and the floor of 0.5 keeps such thin lines from breaking up.
      const double half = std::max(0.5, b.width * (0.4 + 0.6 * smoothstep(0.0, 1.0, t)) / 2.0);
      stroke(c, b.x0, b.y0, x1, y1, half, kBark + std::min(kBarkCount - 1, b.depth / 2));
    }
    // Leaves over the branches, blossom over the leaves.
    for (const Tip& tip : tree.tips) {
      if (t < tip.birth) continue;
      const double open = clamp01((t - tip.birth) / 0.12);
      // Seeding again in every frame keeps the leaves in place, so that only their size follows
      // the opening.
      Rng r(tip.seed);
      for (int k = 0; k < 4; ++k) {
        const double lx = tip.x + (r.uniform() - 0.5) * 5.0;
        const double ly = tip.y + (r.uniform() - 0.5) * 4.0;
        const int shade = lx > L.tree_x ? 1 + r.below(kLeafCount - 1) : r.below(3);
        disc(c, lx, ly, (0.9 + 1.3 * r.uniform()) * open, kLeaf + shade);
      }
    }
    const double bloom = clamp01((t - 0.8) / 0.15);
    for (const Tip& tip : tree.tips) {
      // The changed seed gives the blossom its own stream, apart from the leaves. The first draw
      // decides whether a tip blossoms, with the same answer in every frame.
      Rng r(tip.seed ^ 0x5A5A5A5Au);
      if (bloom <= 0 || r.uniform() >= blossom_share) continue;
      const double bx = tip.x + (r.uniform() - 0.5) * 5.0;
      const double by = tip.y + (r.uniform() - 0.5) * 4.0;
      // Drawn one after the other: compilers evaluate arguments in different orders.
      const double size = 0.6 + 0.7 * bloom * r.uniform();
      const int colour = kBlossom + r.below(kBlossomCount);
      disc(c, bx, by, size, colour);
    }
    // Once in full bloom the tree lets its petals go; the breeze carries them out over the sea.
    for (int k = 0; k < 48 && bloom > 0; ++k) {
      Rng r(hash_cell(k, 7, 0, 510));
      const double born = 0.86 + 0.13 * r.uniform();
      if (t < born) continue;
      // Age alone places a petal. One born at 0.86 reaches age 1 in the end and has then drifted
      // 60 to 110 pixels; put drops it if that is past the edge.
      const double age = (t - born) / 0.14;
      const double x0 = L.tree_x - 14.0 + 28.0 * r.uniform();
      const double y0 = 22.0 + 24.0 * r.uniform();
      const double px = x0 + age * (60.0 + 50.0 * r.uniform());
      const double py = y0 + age * (20.0 + 34.0 * r.uniform()) + 2.0 * sine(age * 9.0 + k);
      const int colour = kBlossom + r.below(kBlossomCount);
      c.put(static_cast<int>(px), static_cast<int>(py), colour);
      if (r.below(2) == 0) c.put(static_cast<int>(px) + 1, static_cast<int>(py), colour);
    }
    // Two birds cross the morning sky.
    if (t > 0.45) {
      for (int k = 0; k < 2; ++k) {
        // Both birds start at column 170, off the right edge, and by t 1 they are at about 27 and
        // 5.
        const double bx = kW + 10.0 - (t - 0.45) * (260.0 + 40.0 * k);
        const double by = 20.0 + 7.0 * k + 2.0 * sine(f * 0.3 + k);
        const int wing = (f / 4 + k) % 2;
        c.put(static_cast<int>(bx), static_cast<int>(by), kBird);
        c.put(static_cast<int>(bx) - 1, static_cast<int>(by) - wing, kBird);
        c.put(static_cast<int>(bx) + 1, static_cast<int>(by) - wing, kBird);
      }
    }
    frames[static_cast<std::size_t>(f)] = std::move(c.px);
  });
  return frames;
}

Palette make_palette() {
  Palette p{};
  set_ramp(p, kSky, kSky + kSkyCount - 1,
           {hex(0x040818), hex(0x0E1438), hex(0x2A2260), hex(0x6A3A7A), hex(0xC05A78), hex(0xF08A5A),
            hex(0xFFC070), hex(0xFFE6A8)});
  set_ramp(p, kSea, kSea + kSeaCount - 1,
           {hex(0x020510), hex(0x0A1030), hex(0x241C50), hex(0x4A2A66), hex(0x8A4262), hex(0xB86450)});
  set_ramp(p, kSun, kSun + kSunCount - 1, {hex(0xFFF8D0), hex(0xFFD278), hex(0xFF8A48), hex(0xF05A50)});
  set_ramp(p, kGlitter, kGlitter + kGlitterCount - 1, {hex(0x603050), hex(0xE08A60), hex(0xFFE0A0)});
  set_ramp(p, kIsland, kIsland + kIslandCount - 1, {hex(0x08060E), hex(0x140E1E), hex(0x3A2230), hex(0x8A4A3A)});
  set_ramp(p, kBark, kBark + kBarkCount - 1, {hex(0x100A10), hex(0x1E1218)});
  set_ramp(p, kLeaf, kLeaf + kLeafCount - 1, {hex(0x0E2012), hex(0x1E4A22), hex(0x4A8A3A), hex(0x9AC86A)});
  set_ramp(p, kBlossom, kBlossom + kBlossomCount - 1, {hex(0xE86A9A), hex(0xFFA8C8), hex(0xFFF0F4)});
  set_colour(p, kStar, to_dac(hex(0xE8EEFF)));
  set_colour(p, kBird, to_dac(hex(0x140A14)));
  set_ramp(p, kCloud, kCloud + kCloudCount - 1,
           {hex(0x141030), hex(0x3A2450), hex(0x9A4A62), hex(0xF08A5A), hex(0xFFD890)});
  set_ramp(p, kSail, kSail + kSailCount - 1, {hex(0x1A1020), hex(0xB08A7A), hex(0xFFE8C8)});
  set_colour(p, kHull, to_dac(hex(0x0C0810)));
  return p;
}

}  // namespace

Animation make_lens_animation() {
  // Detail 7 is tried first, and a binary search follows if it is too large, so there are at most
  // four renders. If even detail 0 does not fit, fit_frames throws and no animation is returned.
  FittedFrames fitted = fit_frames(piece("lens animation").bytes, 8, render_all);
  Animation a;
  a.width = kW;
  a.height = kH;
  a.palette = make_palette();
  a.frames = std::move(fitted.frames);
  a.code = std::move(fitted.code);
  return a;
}

}  // namespace halcyone::content
