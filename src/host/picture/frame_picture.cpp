/*
 * Turns a VGA snapshot into the pixels a host needs and works out where and how large to show
 * them. Each layout sends the snapshot's pixel indices through a table of 256 colours built for
 * that call: the 32-bit layout gets it from dac_colours, the byte layouts share one template fed
 * by palette_rgb. Outside mode 13h the 32-bit path tests the mode itself, while the byte layouts
 * come out black through an all-zero palette. Nothing is kept between calls.
 */
#include "host/picture/frame_picture.hpp"

#include <algorithm>

namespace halcyone::picture {

namespace {
constexpr std::uint8_t kMode13h = 0x13;
}  // namespace

// The mode is not looked at here, so a caller that wants black outside mode 13h has to test it
// first, as snapshot_to_argb does.
std::array<std::uint32_t, 256> dac_colours(const pc::VgaSnapshot& snapshot) {
  std::array<std::uint32_t, 256> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const std::uint32_t r = widen_dac(snapshot.dac[i * 3]);
    const std::uint32_t g = widen_dac(snapshot.dac[i * 3 + 1]);
    const std::uint32_t b = widen_dac(snapshot.dac[i * 3 + 2]);
    colours[i] = 0xFF000000u | r << 16 | g << 8 | b;
  }
  return colours;
}

void snapshot_to_argb(const pc::VgaSnapshot& snapshot, std::span<std::uint32_t, 64'000> out) {
  if (snapshot.mode != kMode13h) {
    std::fill(out.begin(), out.end(), 0xFF000000u);
    return;
  }
  const auto colours = dac_colours(snapshot);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = colours[snapshot.pixels[i]];
}

std::array<std::uint8_t, 768> palette_rgb(const pc::VgaSnapshot& snapshot) {
  std::array<std::uint8_t, 768> palette{};
  if (snapshot.mode != kMode13h) return palette;
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = widen_dac(snapshot.dac[i]);
  return palette;
}

namespace {

// Every pixel as its colour's `Bytes` bytes, `order` picking the palette's component for each
// (3: a constant 0 or 0xFF); the palette is black outside mode 13h.
template <std::size_t Bytes>
void snapshot_to_bytes(const pc::VgaSnapshot& snapshot, std::array<int, Bytes> order,
                       std::uint8_t constant, std::span<std::uint8_t, Bytes * 64'000> out) {
  // Each colour's bytes are laid out once and then copied per pixel. With order {2, 1, 0, 3},
  // colour 5 takes palette bytes 17, 16 and 15, then the constant.
  const auto palette = palette_rgb(snapshot);
  std::array<std::uint8_t, 256 * Bytes> colours{};
  for (std::size_t i = 0; i < 256; ++i) {
    for (std::size_t c = 0; c < Bytes; ++c) {
      const int from = order[c];
      colours[i * Bytes + c] = from < 3 ? palette[i * 3 + std::size_t(from)] : constant;
    }
  }
  for (std::size_t i = 0; i < pc::kScreenBytes; ++i) {
    std::copy_n(colours.begin() + std::size_t{snapshot.pixels[i]} * Bytes, Bytes,
                out.begin() + i * Bytes);
  }
}

}  // namespace

void snapshot_to_rgba(const pc::VgaSnapshot& snapshot, std::span<std::uint8_t, 256'000> out) {
  snapshot_to_bytes<4>(snapshot, {0, 1, 2, 3}, 0xFF, out);
}

void snapshot_to_rgb(const pc::VgaSnapshot& snapshot, std::span<std::uint8_t, 192'000> out) {
  snapshot_to_bytes<3>(snapshot, {0, 1, 2}, 0, out);
}

void snapshot_to_bgr0(const pc::VgaSnapshot& snapshot, std::span<std::uint8_t, 256'000> out) {
  snapshot_to_bytes<4>(snapshot, {2, 1, 0, 3}, 0, out);
}

std::vector<std::uint8_t> snapshot_to_blocks(const pc::VgaSnapshot& snapshot) {
  constexpr std::size_t kRow = std::size_t{kScreenWidth} * kBlockWidth * 3;
  std::vector<std::uint8_t> rgb(std::size_t{kScreenWidth} * kScreenHeight * 3);
  snapshot_to_rgb(snapshot, std::span<std::uint8_t, 192'000>(rgb.data(), rgb.size()));
  std::vector<std::uint8_t> blocks(kRow * kScreenHeight * kBlockHeight);
  for (std::size_t y = 0; y < kScreenHeight; ++y) {
    // The first of the six output rows of VGA row y. An output row is 4800 bytes, so y = 1 begins
    // at byte 28800; the other five rows are copies of it.
    std::uint8_t* first = blocks.data() + y * kBlockHeight * kRow;
    for (std::size_t x = 0; x < kScreenWidth; ++x) {
      for (std::size_t k = 0; k < kBlockWidth; ++k) {
        std::copy_n(rgb.data() + (y * kScreenWidth + x) * 3, 3, first + (x * kBlockWidth + k) * 3);
      }
    }
    for (std::size_t k = 1; k < kBlockHeight; ++k) std::copy_n(first, kRow, first + k * kRow);
  }
  return blocks;
}

Rect fit_4_3(int w, int h) {
  if (w <= 0 || h <= 0) return {};
  Rect r;
  // Compare w/h with 4/3 in integers; the long side of the area gets the bars.
  if (std::int64_t{w} * 3 >= std::int64_t{h} * 4) {
    r.h = h;
    // Rounded to the nearest pixel: h = 200 gives 801 / 3 = 267 for 266.67.
    r.w = static_cast<int>((std::int64_t{h} * 4 + 1) / 3);
  } else {
    r.w = w;
    r.h = static_cast<int>((std::int64_t{w} * 3 + 2) / 4);
  }
  r.w = std::min(r.w, w);
  r.h = std::min(r.h, h);
  // When the space left over is odd, the extra pixel falls to the right or bottom bar.
  r.x = (w - r.w) / 2;
  r.y = (h - r.h) / 2;
  return r;
}

Prescale prescale_for(int w, int h, int max_w, int max_h) {
  auto factor = [](int want, int size, int limit) {
    // Rounds up, so the blown-up picture covers the wanted size: 1000 over 320 gives 4. A limit of
    // 1024 cuts that to 3, and a limit smaller than the picture still leaves 1.
    int k = std::max(1, (want + size - 1) / size);
    if (limit > 0) k = std::max(1, std::min(k, limit / size));
    return k;
  };
  return {factor(w, kScreenWidth, max_w), factor(h, kScreenHeight, max_h)};
}

}  // namespace halcyone::picture
