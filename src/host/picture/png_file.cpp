/*
 * Writes a picture as a PNG through libpng's simplified API, to a path or to an open stream. Both
 * write_png overloads go through write_with, which checks the picture, fills in the image header
 * and calls back for the actual write.
 */
#include "host/picture/png_file.hpp"

#include <png.h>

namespace halcyone::picture {

namespace {

template <typename Write>
bool write_with(const PngPicture& picture, Write write) {
  const bool indexed = picture.palette != nullptr;
  // The buffer must hold the whole picture before libpng reads it: 320 x 200 needs 64,000 bytes
  // with a palette and 192,000 without.
  const std::size_t wanted = std::size_t(picture.width) * std::size_t(picture.height) * (indexed ? 1 : 3);
  if (picture.width <= 0 || picture.height <= 0 || picture.pixels.size() < wanted) return false;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = indexed ? PNG_FORMAT_RGB_COLORMAP : PNG_FORMAT_RGB;
  if (indexed) image.colormap_entries = 256;
  const bool ok = write(&image) != 0;
  // Runs after a failed write too, so that whatever libpng attached to the image is released.
  png_image_free(&image);
  return ok;
}

}  // namespace

bool write_png(const std::string& path, const PngPicture& picture) {
  return write_with(picture, [&](png_image* image) {
    // The zero after the pixels is the row stride, which libpng takes as rows packed without
    // padding.
    return png_image_write_to_file(image, path.c_str(), 0, picture.pixels.data(), 0,
                                   picture.palette);
  });
}

bool write_png(std::FILE* file, const PngPicture& picture) {
  return write_with(picture, [&](png_image* image) {
    return png_image_write_to_stdio(image, file, 0, picture.pixels.data(), 0, picture.palette);
  });
}

}  // namespace halcyone::picture
