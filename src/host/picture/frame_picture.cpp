#include "host/picture/frame_picture.hpp"

#include <algorithm>

namespace halcyone::picture {

namespace {
constexpr std::uint8_t kMode13h = 0x13;
}  // namespace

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

void snapshot_to_rgba(const pc::VgaSnapshot& snapshot, std::span<std::uint8_t, 256'000> out) {
  std::array<std::uint8_t, 1024> colours{};
  for (std::size_t i = 0; i < 256; ++i) {
    const bool graphics = snapshot.mode == kMode13h;
    for (std::size_t c = 0; c < 3; ++c) {
      colours[i * 4 + c] = graphics ? widen_dac(snapshot.dac[i * 3 + c]) : 0;
    }
    colours[i * 4 + 3] = 0xFF;
  }
  for (std::size_t i = 0; i < pc::kScreenBytes; ++i) {
    std::copy_n(colours.begin() + std::size_t{snapshot.pixels[i]} * 4, 4, out.begin() + i * 4);
  }
}

Rect fit_4_3(int w, int h) {
  if (w <= 0 || h <= 0) return {};
  Rect r;
  // Compare w/h with 4/3 in integers; the long side of the area gets the bars.
  if (std::int64_t{w} * 3 >= std::int64_t{h} * 4) {
    r.h = h;
    r.w = static_cast<int>((std::int64_t{h} * 4 + 1) / 3);
  } else {
    r.w = w;
    r.h = static_cast<int>((std::int64_t{w} * 3 + 2) / 4);
  }
  r.w = std::min(r.w, w);
  r.h = std::min(r.h, h);
  r.x = (w - r.w) / 2;
  r.y = (h - r.h) / 2;
  return r;
}

Prescale prescale_for(int w, int h, int max_w, int max_h) {
  auto factor = [](int want, int size, int limit) {
    int k = std::max(1, (want + size - 1) / size);
    if (limit > 0) k = std::max(1, std::min(k, limit / size));
    return k;
  };
  return {factor(w, kScreenWidth, max_w), factor(h, kScreenHeight, max_h)};
}

}  // namespace halcyone::picture
