#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

#include "effects/animation/lens.hpp"
#include "effects/animation/run_lens_animation.hpp"

namespace halcyone {
namespace {

using Point = std::pair<int, int>;

std::vector<Point> ring(int xc, int yc, int r) {
  std::vector<Point> points;
  lens_ring_points(static_cast<std::int16_t>(xc), static_cast<std::int16_t>(yc), r,
                   [&](std::int16_t x, std::int16_t y) { points.emplace_back(x, y); });
  return points;
}

TEST(LensRing, TheTablesAreWhatTheRingsVisit) {
  for (int r = 1; r <= kLensRings; ++r) {
    const auto points = ring(160, 100, r);
    EXPECT_EQ(points.size(), kRingPointCount[static_cast<std::size_t>(r - 1)]) << r;
    EXPECT_EQ(points.front(), (Point{160, 100 - r})) << r;  // from the top
    EXPECT_EQ(points.back().second, 100) << r;              // to the right end at the centre row
    for (std::size_t i = 1; i < points.size(); ++i) {       // clockwise, one step at a time
      EXPECT_LE(points[i].first - points[i - 1].first, 1);
      EXPECT_GE(points[i].first, points[i - 1].first);
      EXPECT_GE(points[i].second, points[i - 1].second);
    }
  }
  // The ring is wider than tall (about 1.25 r), so it looks round on tall pixels.
  EXPECT_EQ(ring(160, 100, 40).back().first - 160, 49);
  // One save pass fills 2,884 bytes of RingSave.
  std::size_t used = 0;
  for (const auto s : kRingSourceRadius) used += 1 + 4 * std::size_t{kRingPointCount[s - 1u]};
  EXPECT_EQ(used, 2'884u);
}

// An image whose every byte tells where it came from.
std::vector<std::uint8_t> coded_image() {
  std::vector<std::uint8_t> image(65'536);
  for (std::size_t i = 0; i < image.size(); ++i)
    image[i] = static_cast<std::uint8_t>(i * 13 + i / 320);
  return image;
}

// Which saved point each visit of a drawn ring shows: every saved point holds four equal bytes
// 100 + p, and a visit is read at its own pixel unless a later visit writes over it.
std::vector<int> shown_points(int ring_radius, int saved_points, unsigned step) {
  const std::int16_t xc = 160, yc = 100;
  std::vector<std::uint8_t> image(65'536, 0);
  RingSave save;
  for (int p = 0; p < saved_points; ++p) {
    std::fill_n(save.bytes.begin() + 1 + 4 * p, 4, static_cast<std::uint8_t>(100 + p));
  }
  save.pointer = 1;
  save.step = step;
  lens_ring(image, xc, yc, ring_radius, LensMode::draw, save);
  const auto visits = ring(xc, yc, ring_radius);
  std::vector<int> shown;
  for (std::size_t j = 0; j < visits.size(); ++j) {
    const auto [x, y] = visits[j];
    bool covered = false;
    for (std::size_t l = j + 1; l < visits.size(); ++l) {
      const auto [x2, y2] = visits[l];
      for (const int py : {y2, 2 * yc - y2}) {
        for (const int px : {x2, x2 + 1, 2 * xc - x2, 2 * xc - x2 + 1})
          covered |= px == x && py == y;
      }
    }
    shown.push_back(covered ? -1 : image[static_cast<std::size_t>(y * 320 + x)] - 100);
  }
  return shown;
}

TEST(LensRing, DrawWalksTheSavedPointsByTheStep) {
  // Ring 4 (6 visits) shows source ring 1 (2 points): step (2 x 64) div 6 = 21.
  EXPECT_EQ(shown_points(4, 2, (2 * 64) / 6), (std::vector<int>{0, 0, 0, 0, 1, 1}));
  // Ring 40 (63 visits) shows ring 28 (44 points) at 44/64 of a point a visit.
  const auto shown = shown_points(40, 44, (44 * 64) / 63);
  ASSERT_EQ(shown.size(), 63u);
  EXPECT_EQ(shown.back(), 42);  // 62 x 44 / 64
  int last = 0;
  for (const int p : shown) {
    if (p < 0) continue;
    EXPECT_TRUE(p == last || p == last + 1) << p;
    last = p;
  }
}

TEST(LensRing, SaveTakesTheFourMirroredPixels) {
  auto image = coded_image();
  RingSave save;
  lens_ring(image, 160, 100, 1, LensMode::save, save);
  // Ring 1 visits (160, 99) and (161, 100).
  const std::vector<std::uint8_t> expected{image[99 * 320 + 160],  image[99 * 320 + 160],
                                           image[101 * 320 + 160], image[101 * 320 + 160],
                                           image[100 * 320 + 161], image[100 * 320 + 159],
                                           image[100 * 320 + 159], image[100 * 320 + 161]};
  EXPECT_EQ(std::vector<std::uint8_t>(save.bytes.begin(), save.bytes.begin() + 8), expected);
  EXPECT_EQ(save.pointer, 8u);
}

TEST(LensApply, MagnifiesTheCentreAndLeavesTheRestAlone) {
  auto image = coded_image();
  const auto before = image;
  RingSave save;
  const MagnifierLens lens;
  lens_apply(image, lens, save);
  // The lens centre shows what lay 1 row above it (ring 1 draws source ring 1's points): the
  // innermost rings all repeat the source's innermost pixels.
  EXPECT_EQ(image[99 * 320 + 160], before[99 * 320 + 160]);
  EXPECT_EQ(image[98 * 320 + 160], before[99 * 320 + 160]);  // ring 2 shows ring 1
  EXPECT_EQ(image[60 * 320 + 160], before[72 * 320 + 160]);  // ring 40's top shows ring 28's
  // Nothing outside the outermost ring changes.
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const double dx = (x - 160) / 50.0, dy = (y - 100) / 40.0;
      if (dx * dx + dy * dy > 1.1) {
        ASSERT_EQ(image[y * 320 + x], before[y * 320 + x]) << x << "," << y;
      }
    }
  }
}

TEST(LensMove, BouncesAndSlidesBetweenItsLimits) {
  MagnifierLens lens;
  std::vector<int> ys{lens.y}, xs{lens.x};
  for (int i = 0; i < 60; ++i) {
    lens_move(lens, kLensAnimationLimits);
    ys.push_back(lens.y);
    xs.push_back(lens.x);
  }
  const std::vector<int> bounce{100, 102, 105, 109, 113, 117, 121, 125, 129, 133, 137,
                                141, 145, 147, 145, 142, 138, 134, 130, 126, 122, 118,
                                114, 110, 106, 102, 98,  96,  96,  98,  101, 105};
  EXPECT_EQ(std::vector<int>(ys.begin(), ys.begin() + bounce.size()), bounce);
  // The slide pauses one frame at each edge while it reverses.
  EXPECT_EQ(std::vector<int>(xs.begin() + 11, xs.begin() + 15),
            (std::vector<int>{215, 220, 220, 215}));
  const auto at_left = std::find(xs.begin(), xs.end(), 100);
  ASSERT_NE(at_left, xs.end());
  EXPECT_EQ(*(at_left + 1), 100);
  EXPECT_EQ(*(at_left + 2), 105);
  EXPECT_EQ(*std::min_element(ys.begin(), ys.end()), 96);
  EXPECT_EQ(*std::max_element(ys.begin(), ys.end()), 147);
}

}  // namespace
}  // namespace halcyone
