/*
 * Saves screenshots of a made-up VGA snapshot into a test directory and reads them back with
 * libpng. A screenshot is a pair of files under one number: the 320 x 200 indexed picture and a
 * 1600 x 1200 copy in true colour. The tests compare both with the snapshot, then check how a
 * number is chosen when names are taken and what a missing directory leads to.
 */
#include "host/sdl/picture.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "host/picture/frame_picture.hpp"
#include "host/picture/picture_fixture.hpp"

namespace halcyone::sdl {
namespace {

namespace fs = std::filesystem;
using testing::read_png;
using testing::ReadPng;
using testing::test_snapshot;

class ScreenshotTest : public testing::PictureDirectoryTest {
 protected:
  void touch(const std::string& name, const std::string& content) {
    std::ofstream(dir / name) << content;
  }
};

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
  // 256 colours of three components, each widened from the DAC's value to the PNG's byte.
  for (int i = 0; i < 768; ++i) ASSERT_EQ(indexed.colormap[i], picture::widen_dac(s->dac[i])) << i;

  // The 4:3 one: every pixel a 5 x 6 block of its colour.
  ReadPng scaled;
  ASSERT_TRUE(read_png(shot->scaled, PNG_FORMAT_RGB, scaled));
  ASSERT_EQ(scaled.image.width, 1600u);
  ASSERT_EQ(scaled.image.height, 1200u);
  for (int y = 0; y < 1200; y += 1) {
    // Steps of 3 still land in each 5-pixel-wide block at least once and keep the loop short.
    for (int x = 0; x < 1600; x += 3) {
      // Undoes the scaling: x = 7, y = 13 falls in column 1 of row 2, which is pixel 641.
      const std::uint8_t index = s->pixels[std::size_t(y / 6) * 320 + std::size_t(x / 5)];
      const std::uint8_t* got = &scaled.pixels[(std::size_t(y) * 1600 + std::size_t(x)) * 3];
      for (int c = 0; c < 3; ++c) ASSERT_EQ(got[c], picture::widen_dac(s->dac[index * 3 + c])) << x << "," << y;
    }
  }
}

TEST_F(ScreenshotTest, NumbersPastEveryTakenName) {
  // Number 1 has just its indexed name taken and number 2 just its 4:3 name; either is enough to
  // rule out the number for the pair, so the first free one is 3.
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
  // The missing directory is not created either, or the parent would no longer be empty.
  EXPECT_FALSE(save_screenshot(*s, dir / "missing"));
  EXPECT_TRUE(fs::is_empty(dir));
}

}  // namespace
}  // namespace halcyone::sdl
