/*
 * Turns indexed pictures and their 6-bit palettes into 8-bit RGB images, joins images into contact
 * sheets and writes them as PNG through libpng. Rendering looks up one palette colour per output
 * pixel and leaves the widening to put. Both public writers share one helper, which differs only
 * in the pixel format it is given and turns a libpng failure into an exception.
 */
#include "content/png_writer.hpp"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "content/content_error.hpp"

namespace halcyone::content {

void RgbImage::put(int x, int y, Dac d) {
  const auto i = (static_cast<std::size_t>(y) * width + x) * 3;
  // Repeating the top two bits at the bottom reaches the full range: 63 becomes 255 and 32 becomes
  // 130, where a plain shift would stop at 252.
  auto widen = [](std::uint8_t v) { return static_cast<std::uint8_t>((v << 2) | (v >> 4)); };
  rgb[i] = widen(d.r & 63);
  rgb[i + 1] = widen(d.g & 63);
  rgb[i + 2] = widen(d.b & 63);
}

RgbImage render(const IndexedPicture& picture, const Palette& palette, int scale_x, int scale_y) {
  RgbImage out(picture.width * scale_x, picture.height * scale_y);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      const std::uint8_t v =
          picture.pixels[static_cast<std::size_t>(y / scale_y) * picture.width + x / scale_x];
      out.put(x, y, colour(palette, v));
    }
  }
  return out;
}

RgbImage contact_sheet(const std::vector<RgbImage>& frames, int columns) {
  if (frames.empty()) return {};
  // The first frame sets the cell size; the row copies below rely on every other frame having the
  // same size.
  const int w = frames[0].width;
  const int h = frames[0].height;
  const int count = static_cast<int>(frames.size());
  // Rounded up: 10 frames in 4 columns take 3 rows.
  const int rows = (count + columns - 1) / columns;
  const int cols = std::min(columns, count);
  RgbImage sheet(cols * (w + 1) - 1, rows * (h + 1) - 1);
  // This grey stays visible in the gaps and in unfilled cells of the last row.
  std::fill(sheet.rgb.begin(), sheet.rgb.end(), 40);
  for (int f = 0; f < count; ++f) {
    const int ox = (f % columns) * (w + 1);
    const int oy = (f / columns) * (h + 1);
    for (int y = 0; y < h; ++y) {
      std::memcpy(&sheet.rgb[(static_cast<std::size_t>(oy + y) * sheet.width + ox) * 3],
                  &frames[static_cast<std::size_t>(f)].rgb[static_cast<std::size_t>(y) * w * 3],
                  static_cast<std::size_t>(w) * 3);
    }
  }
  return sheet;
}

namespace {

void write_png_format(const std::filesystem::path& path, int width, int height,
                      png_uint_32 format, const std::uint8_t* pixels) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = format;
  // A row stride of 0 tells libpng that the rows are packed without padding.
  if (png_image_write_to_file(&png, path.c_str(), 0, pixels, 0, nullptr) == 0) {
    throw ContentError("cannot write " + path.string() + ": " + png.message);
  }
}

}  // namespace

void write_png(const std::filesystem::path& path, const RgbImage& image) {
  write_png_format(path, image.width, image.height, PNG_FORMAT_RGB, image.rgb.data());
}

void write_png_rgba(const std::filesystem::path& path, int width, int height,
                    const std::vector<std::uint8_t>& rgba) {
  write_png_format(path, width, height, PNG_FORMAT_RGBA, rgba.data());
}

}  // namespace halcyone::content
