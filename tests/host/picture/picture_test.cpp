// The pictures every host makes of a snapshot, and their PNG files; no window or page needed.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <vector>

#include "host/picture/frame_picture.hpp"
#include "host/picture/picture_fixture.hpp"
#include "host/picture/png_file.hpp"
#include "host/picture/sharp_scaler.hpp"

namespace halcyone::picture {
namespace {

namespace fs = std::filesystem;
using testing::read_png;
using testing::ReadPng;
using testing::test_snapshot;

TEST(WidenDac, SixBitsBecomeEight) {
  struct Case {
    std::uint8_t in, out;
  };
  const Case cases[] = {{0, 0}, {1, 4}, {16, 65}, {32, 130}, {62, 251}, {63, 255}, {0x7F, 255}};
  for (const Case& c : cases) EXPECT_EQ(widen_dac(c.in), c.out) << int(c.in);
}

TEST(Fit43, CentresTheLargest43Picture) {
  struct Case {
    int w, h;
    Rect want;
  };
  const Case cases[] = {
      {640, 480, {0, 0, 640, 480}},     {1920, 1080, {240, 0, 1440, 1080}},
      {800, 1000, {0, 200, 800, 600}},  {1001, 750, {0, 0, 1000, 750}},
      {321, 200, {27, 0, 267, 200}},    {1000, 500, {166, 0, 667, 500}},
      {0, 480, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(fit_4_3(c.w, c.h), c.want) << c.w << "x" << c.h;
}

TEST(Prescale, WholeNumbersAtLeastTheTarget) {
  struct Case {
    int w, h, max_w, max_h;
    Prescale want;
  };
  const Case cases[] = {
      {1280, 960, 0, 0, {4, 5}},          // 1280 x 1000, then a small step down in height
      {1600, 1200, 0, 0, {5, 6}},         // exact: nothing is smoothed
      {100, 50, 0, 0, {1, 1}},            // smaller than the picture
      {8000, 6000, 4096, 4096, {12, 20}}, // the renderer's largest texture caps it
  };
  for (const Case& c : cases) EXPECT_EQ(prescale_for(c.w, c.h, c.max_w, c.max_h), c.want) << c.w;
}

// A picture of distinct colours, scaled: at whole multiples every pixel is its VGA pixel's colour;
// in between, each pixel is its VGA pixel's colour or a blend with its neighbours across a seam,
// and most are pure.
TEST(SharpScaler, WholeMultiplesAreExactAndOtherSizesBlendOnlyAtSeams) {
  std::array<std::uint32_t, 64'000> argb{};
  for (std::size_t i = 0; i < argb.size(); ++i) {
    argb[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8 & 0xFFFFFF);
  }
  struct Case {
    int w, h;
    bool exact;
  };
  for (const Case c : {Case{1280, 800, true}, Case{320, 200, true}, Case{1280, 960, false},
                       Case{1000, 750, false}, Case{1100, 825, false}}) {
    SharpScaler scaler;
    scaler.resize(c.w, c.h);
    ASSERT_EQ(scaler.width(), c.w);
    ASSERT_EQ(scaler.height(), c.h);
    const int pitch = c.w + 3;  // rows of a texture may be longer than the picture
    std::vector<std::uint32_t> out(std::size_t(pitch) * std::size_t(c.h), 0);
    scaler.scale(argb, out.data(), pitch);
    std::size_t pure = 0;
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        // The VGA pixel under the centre of this one, and its neighbours.
        const int sx = (2 * x + 1) * 320 / (2 * c.w), sy = (2 * y + 1) * 200 / (2 * c.h);
        const std::uint32_t p = out[std::size_t(y) * std::size_t(pitch) + std::size_t(x)];
        const std::uint32_t own = argb[std::size_t(sy) * 320 + std::size_t(sx)];
        if (c.exact) {
          ASSERT_EQ(p, own) << c.w << "x" << c.h << " at " << x << "," << y;
          continue;
        }
        pure += p == own ? 1 : 0;
        ASSERT_EQ(p >> 24, 0xFFu);
        // Each channel lies within what the VGA pixel and its neighbours hold.
        for (const int shift : {0, 8, 16}) {
          std::uint32_t lo = 255, hi = 0;
          for (int ny = std::max(sy - 1, 0); ny <= std::min(sy + 1, 199); ++ny) {
            for (int nx = std::max(sx - 1, 0); nx <= std::min(sx + 1, 319); ++nx) {
              const std::uint32_t v = argb[std::size_t(ny) * 320 + std::size_t(nx)] >> shift & 0xFF;
              lo = std::min(lo, v);
              hi = std::max(hi, v);
            }
          }
          const std::uint32_t v = p >> shift & 0xFF;
          ASSERT_TRUE(v >= lo && v <= hi) << c.w << "x" << c.h << " at " << x << "," << y;
        }
      }
    }
    if (!c.exact) {
      EXPECT_GT(pure * 2, std::size_t(c.w) * std::size_t(c.h)) << c.w << "x" << c.h;
    }
  }
}

// Every layout holds each pixel's colour through the DAC, widened, in its own byte order; outside
// mode 13h every layout is black (with its alpha still opaque).
TEST(SnapshotLayouts, ColoursThroughTheDacAndBlackInTextMode) {
  auto s = test_snapshot();
  s->pixels[321] = 5;
  s->dac[15] = 63;
  s->dac[16] = 0;
  s->dac[17] = 32;
  auto argb = std::make_unique<std::array<std::uint32_t, 64'000>>();
  auto rgba = std::make_unique<std::array<std::uint8_t, 256'000>>();
  auto bgr0 = std::make_unique<std::array<std::uint8_t, 256'000>>();
  auto rgb = std::make_unique<std::array<std::uint8_t, 192'000>>();
  for (const std::uint8_t mode : {0x13, 0x03}) {
    SCOPED_TRACE(int(mode));
    s->mode = mode;
    const bool graphics = mode == 0x13;
    snapshot_to_argb(*s, *argb);
    snapshot_to_rgba(*s, *rgba);
    snapshot_to_bgr0(*s, *bgr0);
    snapshot_to_rgb(*s, *rgb);
    const std::vector<std::uint8_t> blocks = snapshot_to_blocks(*s);
    ASSERT_EQ(blocks.size(), std::size_t{1600} * 1200 * 3);
    const auto palette = palette_rgb(*s);
    for (std::size_t i = 0; i < 64'000; ++i) {
      const std::size_t c = std::size_t{s->pixels[i]} * 3;
      const std::uint8_t r = graphics ? widen_dac(s->dac[c]) : 0;
      const std::uint8_t g = graphics ? widen_dac(s->dac[c + 1]) : 0;
      const std::uint8_t b = graphics ? widen_dac(s->dac[c + 2]) : 0;
      ASSERT_EQ((*argb)[i], 0xFF000000u | std::uint32_t{r} << 16 | std::uint32_t{g} << 8 | b) << i;
      const std::array<std::uint8_t, 4> want_rgba{r, g, b, 0xFF}, want_bgr0{b, g, r, 0};
      ASSERT_TRUE(std::equal(want_rgba.begin(), want_rgba.end(), rgba->begin() + i * 4)) << i;
      ASSERT_TRUE(std::equal(want_bgr0.begin(), want_bgr0.end(), bgr0->begin() + i * 4)) << i;
      ASSERT_TRUE(std::equal(want_rgba.begin(), want_rgba.begin() + 3, rgb->begin() + i * 3)) << i;
      ASSERT_TRUE(std::equal(want_rgba.begin(), want_rgba.begin() + 3, palette.begin() + c)) << i;
      // Every pixel a whole 5 x 6 block of its colour.
      const std::size_t x = i % 320, y = i / 320;
      for (std::size_t by = y * 6; by < y * 6 + 6; ++by) {
        for (std::size_t bx = x * 5; bx < x * 5 + 5; ++bx) {
          const bool same = std::equal(want_rgba.begin(), want_rgba.begin() + 3,
                                       blocks.begin() + (by * 1600 + bx) * 3);
          ASSERT_TRUE(same) << bx << "," << by;
        }
      }
    }
    if (graphics) {
      EXPECT_EQ((*argb)[321], 0xFFFF0082u);
    }
  }
}

using PngFileTest = testing::PictureDirectoryTest;

// Both kinds of picture come back as they went in, by path and through an open file.
TEST_F(PngFileTest, IndexedAndRgbPicturesComeBackExactly) {
  const auto s = test_snapshot();
  const auto palette = palette_rgb(*s);
  const std::vector<std::uint8_t> indices(s->pixels.begin(), s->pixels.end());
  std::vector<std::uint8_t> rgb(192'000);
  snapshot_to_rgb(*s, std::span<std::uint8_t, 192'000>(rgb.data(), rgb.size()));

  ASSERT_TRUE(write_png((dir / "indexed.png").string(), {320, 200, indices, palette.data()}));
  std::FILE* file = std::fopen((dir / "rgb.png").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(write_png(file, {320, 200, rgb, nullptr}));
  ASSERT_EQ(std::fclose(file), 0);

  ReadPng indexed;
  ASSERT_TRUE(read_png(dir / "indexed.png", PNG_FORMAT_RGB_COLORMAP, indexed));
  EXPECT_EQ(indexed.pixels, indices);
  ASSERT_EQ(indexed.colormap.size(), palette.size());
  EXPECT_TRUE(std::equal(palette.begin(), palette.end(), indexed.colormap.begin()));
  ReadPng direct;
  ASSERT_TRUE(read_png(dir / "rgb.png", PNG_FORMAT_RGB, direct));
  EXPECT_EQ(direct.image.width, 320u);
  EXPECT_EQ(direct.image.height, 200u);
  EXPECT_EQ(direct.pixels, rgb);
}

// Too few pixels for the size, or nowhere to write: false, and no file left behind.
TEST_F(PngFileTest, RefusesWhatCannotBeWritten) {
  const std::vector<std::uint8_t> short_rgb(320 * 200 * 3 - 1);
  EXPECT_FALSE(write_png((dir / "short.png").string(), {320, 200, short_rgb, nullptr}));
  EXPECT_FALSE(write_png((dir / "missing" / "a.png").string(), {1, 1, short_rgb, nullptr}));
  EXPECT_TRUE(fs::is_empty(dir));
}

}  // namespace
}  // namespace halcyone::picture
