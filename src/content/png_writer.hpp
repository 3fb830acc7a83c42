#pragma once
// PNG output for the previews: pictures through their palettes, scaled up, and contact sheets.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "content/picture.hpp"

namespace halcyone::content {

// 8-bit RGB rows, width x height x 3 bytes.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  RgbImage() = default;
  RgbImage(int w, int h) : width(w), height(h), rgb(static_cast<std::size_t>(w) * h * 3, 0) {}
  void put(int x, int y, Dac d);
};

// The palette's 6-bit components widened to 8 bits as the display shows them.
RgbImage render(const IndexedPicture& picture, const Palette& palette, int scale_x = 1, int scale_y = 1);

// Frames side by side, `columns` to a row, with a one-pixel gap.
RgbImage contact_sheet(const std::vector<RgbImage>& frames, int columns);

// Throws ContentError when the file cannot be written.
void write_png(const std::filesystem::path& path, const RgbImage& image);
// 8-bit RGBA rows, width x height x 4 bytes.
void write_png_rgba(const std::filesystem::path& path, int width, int height,
                    const std::vector<std::uint8_t>& rgba);

}  // namespace halcyone::content
