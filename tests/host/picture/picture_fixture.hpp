#pragma once
// A snapshot whose every pixel and colour differ from their neighbours, a PNG reader and an empty
// directory of each test's own, for the tests of pictures and the files made of them.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pc/vga.hpp"

namespace halcyone::testing {

inline std::unique_ptr<pc::VgaSnapshot> test_snapshot() {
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

struct ReadPng {
  png_image image{};
  std::vector<std::uint8_t> pixels;
  std::vector<std::uint8_t> colormap;
};

// Reads `path` in `format`; with a colour-map format only a file that is indexed itself.
inline bool read_png(const std::filesystem::path& path, png_uint_32 format, ReadPng& out) {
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

// `dir`: empty at the start of each test, removed at its end.
class PictureDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("halcyone-picture-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

}  // namespace halcyone::testing
