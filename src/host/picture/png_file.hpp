#pragma once
// PNG files of pictures, for every host: screenshots, frames and contact sheets.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace halcyone::picture {

// An 8-bit picture of `width` x `height`, rows packed: R, G, B a pixel, or, with a palette, one
// index a pixel into its 256 colours.
struct PngPicture {
  int width = 0, height = 0;
  std::span<const std::uint8_t> pixels;
  const std::uint8_t* palette = nullptr;  // 768 bytes, R, G, B a colour
};

// False when the file cannot be written; libpng then removes what it had begun.
bool write_png(const std::string& path, const PngPicture& picture);
// Into a file the caller opened and closes.
bool write_png(std::FILE* file, const PngPicture& picture);

}  // namespace halcyone::picture
