#pragma once
// Fixture animations and pictures: blocks of colour that move from frame to frame, a marker
// pixel (0, 0) holding the frame number, and optionally rows of fine detail at the top; and
// animations whose rows are a literal run and a filled one, as a palette and run-length frames.
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "services/rle_fixture.hpp"

namespace halcyone::testing {

inline std::vector<std::uint8_t> fixture_frame(int n, int detail_rows, int width = 160,
                                               int height = 100) {
  std::vector<std::uint8_t> f(static_cast<std::size_t>(width * height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      f[static_cast<std::size_t>(y * width + x)] =
          y < detail_rows ? static_cast<std::uint8_t>((x * 3 + y * 5 + n * 7) % 200 + 1)
                          : static_cast<std::uint8_t>(((x + n) / 40 + y / 10) % 16 + 1);
    }
  }
  f[0] = static_cast<std::uint8_t>(n);
  return f;
}

// `frames` encoded frames back to back, then zero bytes (empty pictures) up to `total`.
inline std::vector<std::uint8_t> fixture_animation(int frames, int detail_rows, std::size_t total) {
  std::vector<std::uint8_t> out;
  for (int n = 0; n < frames; ++n) append(out, rle_encode(fixture_frame(n, detail_rows)));
  if (out.size() > total) throw std::length_error("fixture animation too large");
  out.resize(total, 0);
  return out;
}

inline std::vector<std::uint8_t> doubled(const std::vector<std::uint8_t>& frame) {
  std::vector<std::uint8_t> image(64'000);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x)
      image[static_cast<std::size_t>(y * 320 + x)] =
          frame[static_cast<std::size_t>((y / 2) * 160 + x / 2)];
  }
  return image;
}

// Frames whose every row is `literal` pixels given one by one, then a filled run to the row's
// end; each pixel differs from frame to frame. The numbers only keep the fixtures apart.
struct SplitAnimation {
  std::uint32_t width, height, literal, frames;
  std::uint32_t literal_step, x_step, filled_step, modulus, palette_step;

  std::uint8_t pixel(std::uint32_t n, std::uint32_t x, std::uint32_t y) const {
    if (x < literal) return static_cast<std::uint8_t>((n * literal_step + x * x_step + y) % modulus + 1);
    return static_cast<std::uint8_t>((n * filled_step + y) % modulus + 1);
  }

  std::vector<std::uint8_t> frame(std::uint32_t n) const {
    std::vector<std::uint8_t> f(std::size_t{width} * height);
    for (std::uint32_t i = 0; i < f.size(); ++i) f[i] = pixel(n, i % width, i / width);
    return f;
  }

  // The palette, then the frames, padded with 0xEE to `animation_bytes` behind the palette.
  std::vector<std::uint8_t> stream(std::size_t animation_bytes) const {
    std::vector<std::uint8_t> s;
    for (std::uint32_t i = 0; i < 768; ++i) s.push_back(static_cast<std::uint8_t>(i * palette_step % 64));
    for (std::uint32_t n = 0; n < frames; ++n) {
      for (std::uint32_t y = 0; y < height; ++y) {
        s.push_back(static_cast<std::uint8_t>(literal));
        for (std::uint32_t x = 0; x < literal; ++x) s.push_back(pixel(n, x, y));
        s.push_back(static_cast<std::uint8_t>(256 - (width - literal)));
        s.push_back(pixel(n, literal, y));
      }
      s.push_back(0);
    }
    s.resize(768 + animation_bytes, 0xEE);
    return s;
  }
};

}  // namespace halcyone::testing
