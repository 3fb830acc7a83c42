#include "host/sdl/picture.hpp"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

namespace halcyone::sdl {

namespace {

constexpr std::uint8_t kMode13h = 0x13;

// Creates the file only if nothing of that name exists (not even a dangling link).
std::FILE* create_new(const std::filesystem::path& path) { return std::fopen(path.c_str(), "wbx"); }

bool write_png(std::FILE* file, int width, int height, png_uint_32 format, const void* pixels,
               const void* colormap) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = format;
  if (colormap != nullptr) image.colormap_entries = 256;
  const int ok = png_image_write_to_stdio(&image, file, 0, pixels, 0, colormap);
  png_image_free(&image);
  return ok != 0;
}

std::string numbered(int n, const char* suffix) {
  char name[64];
  std::snprintf(name, sizeof name, "halcyone-%04d%s.png", n, suffix);
  return name;
}

}  // namespace

std::optional<Screenshot> save_screenshot(const pc::VgaSnapshot& snapshot,
                                          const std::filesystem::path& dir) {
  // The palette as the VGA holds it (outside mode 13h the screen is black).
  const bool graphics = snapshot.mode == kMode13h;
  std::array<std::uint8_t, 768> palette{};
  if (graphics) {
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = widen_dac(snapshot.dac[i]);
  }
  std::vector<std::uint8_t> indices(pc::kScreenBytes, 0);
  if (graphics) std::copy(snapshot.pixels.begin(), snapshot.pixels.end(), indices.begin());

  constexpr int kScaledW = kScreenWidth * kShotScaleX;
  constexpr int kScaledH = kScreenHeight * kShotScaleY;
  std::vector<std::uint8_t> rgb(std::size_t{kScaledW} * kScaledH * 3);
  for (int y = 0; y < kScaledH; ++y) {
    const std::uint8_t* src = indices.data() + std::size_t(y / kShotScaleY) * kScreenWidth;
    std::uint8_t* row = rgb.data() + std::size_t(y) * kScaledW * 3;
    for (int x = 0; x < kScaledW; ++x) {
      const std::uint8_t* c = palette.data() + std::size_t{src[x / kShotScaleX]} * 3;
      std::copy_n(c, 3, row + std::size_t(x) * 3);
    }
  }

  constexpr int kMaxNumber = 1'000'000;
  for (int n = 1; n < kMaxNumber; ++n) {
    Screenshot shot{dir / numbered(n, ""), dir / numbered(n, "-4x3")};
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(shot.scaled, ec))) continue;
    std::FILE* first = create_new(shot.indexed);
    if (first == nullptr) {
      if (errno == EEXIST) continue;
      return std::nullopt;
    }
    std::FILE* second = create_new(shot.scaled);
    if (second == nullptr) {
      const bool taken = errno == EEXIST;
      std::fclose(first);
      std::filesystem::remove(shot.indexed, ec);
      if (taken) continue;
      return std::nullopt;
    }
    bool ok = write_png(first, kScreenWidth, kScreenHeight, PNG_FORMAT_RGB_COLORMAP,
                        indices.data(), palette.data());
    ok = write_png(second, kScaledW, kScaledH, PNG_FORMAT_RGB, rgb.data(), nullptr) && ok;
    ok = (std::fclose(first) == 0) && ok;
    ok = (std::fclose(second) == 0) && ok;
    if (!ok) {
      std::filesystem::remove(shot.indexed, ec);
      std::filesystem::remove(shot.scaled, ec);
      return std::nullopt;
    }
    return shot;
  }
  return std::nullopt;
}

}  // namespace halcyone::sdl
