/*
 * Writes one VGA snapshot to disk, either as an RGB PNG with the palette applied or as the raw
 * pixel bytes followed by the raw DAC bytes. Both return false on failure.
 */
#include "host/headless/png_frame.hpp"

#include <png.h>

#include <cstdint>
#include <fstream>
#include <vector>

namespace halcyone {

namespace {
constexpr int kWidth = 320;
constexpr int kHeight = 200;
}  // namespace

bool write_png_frame(const std::string& path, const pc::VgaSnapshot& frame) {
  std::vector<std::uint8_t> rgb(std::size_t{kWidth} * kHeight * 3);
  for (std::size_t i = 0; i < pc::kScreenBytes; ++i) {
    const std::size_t colour = std::size_t{frame.pixels[i]} * 3;
    for (std::size_t c = 0; c < 3; ++c) {
      // DAC levels have six bits. Repeating the top two bits at the bottom spreads them over the
      // full range: 63 becomes 252 | 3 = 255, and 32 becomes 128 | 2 = 130.
      const std::uint8_t v = frame.dac[colour + c] & 0x3F;
      rgb[i * 3 + c] = static_cast<std::uint8_t>((v << 2) | (v >> 4));
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kWidth;
  image.height = kHeight;
  image.format = PNG_FORMAT_RGB;
  const bool ok =
      png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), kWidth * 3, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

bool write_raw_frame(const std::string& path, const pc::VgaSnapshot& frame) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(frame.pixels.data()), frame.pixels.size());
  file.write(reinterpret_cast<const char*>(frame.dac.data()), frame.dac.size());
  // Closing first flushes the buffer, so a late write error still shows in the result.
  file.close();
  return static_cast<bool>(file);
}

}  // namespace halcyone
