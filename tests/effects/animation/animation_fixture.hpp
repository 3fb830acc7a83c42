#pragma once
// Fixture animations and pictures: blocks of colour that move from frame to frame, a marker
// pixel (0, 0) holding the frame number, and optionally rows of fine detail at the top.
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

}  // namespace halcyone::testing
