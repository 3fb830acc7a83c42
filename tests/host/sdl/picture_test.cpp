#include "host/sdl/picture.hpp"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <algorithm>
#include <vector>

namespace halcyone::sdl {
namespace {

namespace fs = std::filesystem;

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

std::unique_ptr<pc::VgaSnapshot> test_snapshot() {
  auto s = std::make_unique<pc::VgaSnapshot>();
  s->mode = 0x13;
  for (int i = 0; i < 256; ++i) {
    s->dac[i * 3] = static_cast<std::uint8_t>(i & 63);
    s->dac[i * 3 + 1] = static_cast<std::uint8_t>((i >> 2) & 63);
    s->dac[i * 3 + 2] = static_cast<std::uint8_t>(63 - (i & 63));
  }
  for (std::size_t i = 0; i < s->pixels.size(); ++i) {
    s->pixels[i] = static_cast<std::uint8_t>((i % 320 + 7 * (i / 320)) & 0xFF);
  }
  return s;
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

TEST(SnapshotToArgb, ColoursThroughTheDacAndBlackInTextMode) {
  auto s = test_snapshot();
  s->pixels[321] = 5;
  s->dac[15] = 63;
  s->dac[16] = 0;
  s->dac[17] = 32;
  auto out = std::make_unique<std::array<std::uint32_t, 64'000>>();
  snapshot_to_argb(*s, *out);
  EXPECT_EQ((*out)[321], 0xFFFF0082u);
  s->mode = 3;
  snapshot_to_argb(*s, *out);
  for (const std::uint32_t p : *out) ASSERT_EQ(p, 0xFF000000u);
}

class ScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("halcyone-shot-" + std::to_string(getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  void touch(const std::string& name, const std::string& content) {
    std::ofstream(dir / name) << content;
  }
  fs::path dir;
};

struct ReadPng {
  png_image image{};
  std::vector<std::uint8_t> pixels;
  std::vector<std::uint8_t> colormap;
};

bool read_png(const fs::path& path, png_uint_32 format, ReadPng& out) {
  out.image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&out.image, path.c_str())) return false;
  const bool indexed = (out.image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
  out.image.format = format;
  out.pixels.resize(PNG_IMAGE_SIZE(out.image));
  out.colormap.resize(PNG_IMAGE_COLORMAP_SIZE(out.image));
  const bool ok = png_image_finish_read(&out.image, nullptr, out.pixels.data(), 0,
                                        out.colormap.empty() ? nullptr : out.colormap.data());
  return ok && (format & PNG_FORMAT_FLAG_COLORMAP ? indexed : true);
}

TEST_F(ScreenshotTest, WritesBothPicturesExactly) {
  const auto s = test_snapshot();
  const auto shot = save_screenshot(*s, dir);
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->indexed, dir / "halcyone-0001.png");
  EXPECT_EQ(shot->scaled, dir / "halcyone-0001-4x3.png");

  // The VGA's own picture: its indices and its palette, widened.
  ReadPng indexed;
  ASSERT_TRUE(read_png(shot->indexed, PNG_FORMAT_RGB_COLORMAP, indexed));
  EXPECT_EQ(indexed.image.width, 320u);
  EXPECT_EQ(indexed.image.height, 200u);
  ASSERT_EQ(indexed.image.colormap_entries, 256u);
  EXPECT_TRUE(std::equal(indexed.pixels.begin(), indexed.pixels.end(), s->pixels.begin()));
  for (int i = 0; i < 768; ++i) ASSERT_EQ(indexed.colormap[i], widen_dac(s->dac[i])) << i;

  // The 4:3 one: every pixel a 5 x 6 block of its colour.
  ReadPng scaled;
  ASSERT_TRUE(read_png(shot->scaled, PNG_FORMAT_RGB, scaled));
  ASSERT_EQ(scaled.image.width, 1600u);
  ASSERT_EQ(scaled.image.height, 1200u);
  for (int y = 0; y < 1200; y += 1) {
    for (int x = 0; x < 1600; x += 3) {
      const std::uint8_t index = s->pixels[std::size_t(y / 6) * 320 + std::size_t(x / 5)];
      const std::uint8_t* got = &scaled.pixels[(std::size_t(y) * 1600 + std::size_t(x)) * 3];
      for (int c = 0; c < 3; ++c) ASSERT_EQ(got[c], widen_dac(s->dac[index * 3 + c])) << x << "," << y;
    }
  }
}

TEST_F(ScreenshotTest, NumbersPastEveryTakenName) {
  touch("halcyone-0001.png", "mine");
  touch("halcyone-0002-4x3.png", "mine too");
  const auto s = test_snapshot();
  const auto first = save_screenshot(*s, dir);
  const auto second = save_screenshot(*s, dir);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->indexed.filename(), "halcyone-0003.png");
  EXPECT_EQ(second->indexed.filename(), "halcyone-0004.png");
  // Nothing that was there is touched, and no half pair is left where a name was taken.
  std::string content;
  std::getline(std::ifstream(dir / "halcyone-0001.png"), content);
  EXPECT_EQ(content, "mine");
  std::getline(std::ifstream(dir / "halcyone-0002-4x3.png"), content);
  EXPECT_EQ(content, "mine too");
  EXPECT_FALSE(fs::exists(dir / "halcyone-0001-4x3.png"));
  EXPECT_FALSE(fs::exists(dir / "halcyone-0002.png"));
}

TEST_F(ScreenshotTest, FailsCleanlyWhereNothingCanBeWritten) {
  const auto s = test_snapshot();
  EXPECT_FALSE(save_screenshot(*s, dir / "missing"));
  EXPECT_TRUE(fs::is_empty(dir));
}

}  // namespace
}  // namespace halcyone::sdl
