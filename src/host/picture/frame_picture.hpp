#pragma once
// What every host makes of a VGA snapshot: the DAC's colours widened to eight bits, the picture
// in the pixel layouts that windows, pages, files and encoders take, the 4:3 picture rectangle
// inside an area, and the whole-number prescale that keeps the pixels sharp.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "pc/vga.hpp"

namespace halcyone::picture {

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;

// A 6-bit DAC component as an 8-bit one: 0 stays 0, 63 becomes 255.
constexpr std::uint8_t widen_dac(std::uint8_t v) {
  const auto six = static_cast<std::uint8_t>(v & 0x3F);
  return static_cast<std::uint8_t>((six << 2) | (six >> 4));
}

// The 4:3 shape with square pixels and nothing smoothed: each VGA pixel a block 5 wide and 6
// tall, 1600 x 1200 in all (screenshots, the .mp4).
inline constexpr int kBlockWidth = 5;
inline constexpr int kBlockHeight = 6;

// The 256 colours of the DAC as 0xFFRRGGBB.
std::array<std::uint32_t, 256> dac_colours(const pc::VgaSnapshot& snapshot);
// The DAC's 768 components widened, R, G, B a colour; all 0 outside mode 13h.
std::array<std::uint8_t, 768> palette_rgb(const pc::VgaSnapshot& snapshot);

// The picture, 320 x 200 row-major, in each layout a host hands on. Outside mode 13h the picture
// is black: the text mode is shown by other means.
// 0xFFRRGGBB, as a window's surface takes it.
void snapshot_to_argb(const pc::VgaSnapshot& snapshot, std::span<std::uint32_t, 64'000> out);
// Bytes R, G, B, A in that order, as a canvas takes them.
void snapshot_to_rgba(const pc::VgaSnapshot& snapshot, std::span<std::uint8_t, 256'000> out);
// Bytes R, G, B, as a PNG holds them.
void snapshot_to_rgb(const pc::VgaSnapshot& snapshot, std::span<std::uint8_t, 192'000> out);
// Bytes B, G, R, 0: FFV1's own layout, so that an encoder converts nothing.
void snapshot_to_bgr0(const pc::VgaSnapshot& snapshot, std::span<std::uint8_t, 256'000> out);
// R, G, B at kBlockWidth x kBlockHeight a VGA pixel: 1600 x 1200.
std::vector<std::uint8_t> snapshot_to_blocks(const pc::VgaSnapshot& snapshot);

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The largest 4:3 rectangle centred in an area of w x h (a 320 x 200 pixel is 1.2 times taller
// than wide); the rest of the area is the black bars.
Rect fit_4_3(int w, int h);

// Whole-number factors for each axis that blow 320 x 200 up to at least w x h, so that only a
// small smooth step remains from there to the window; capped at the largest texture (0: none).
struct Prescale {
  int x = 1, y = 1;
  friend bool operator==(const Prescale&, const Prescale&) = default;
};
Prescale prescale_for(int w, int h, int max_w = 0, int max_h = 0);

}  // namespace halcyone::picture
