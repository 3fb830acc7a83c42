#pragma once
// What a window or a page makes of a VGA snapshot: the DAC's colours widened to eight bits, the
// 4:3 picture rectangle inside an area, and the whole-number prescale that keeps the pixels sharp.
#include <array>
#include <cstdint>
#include <span>

#include "pc/vga.hpp"

namespace halcyone::picture {

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;

// A 6-bit DAC component as an 8-bit one: 0 stays 0, 63 becomes 255.
constexpr std::uint8_t widen_dac(std::uint8_t v) {
  const auto six = static_cast<std::uint8_t>(v & 0x3F);
  return static_cast<std::uint8_t>((six << 2) | (six >> 4));
}

// The 256 colours of the DAC as 0xFFRRGGBB.
std::array<std::uint32_t, 256> dac_colours(const pc::VgaSnapshot& snapshot);

// The picture in 0xFFRRGGBB, 320 x 200 row-major. Outside mode 13h the picture is black: the
// text mode is shown by other means.
void snapshot_to_argb(const pc::VgaSnapshot& snapshot, std::span<std::uint32_t, 64'000> out);
// The same as bytes R, G, B, A in that order, as a canvas takes them.
void snapshot_to_rgba(const pc::VgaSnapshot& snapshot, std::span<std::uint8_t, 256'000> out);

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
