#pragma once
// The builder's pictures: indexed images with their palettes, colours in floating point while a
// picture is made, and the 6-bit DAC values the program's palettes hold.
#include "content/strict_float.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace halcyone::content {

// The 320 x 200 screen fills a 4:3 display, so its pixels are this much taller than wide.
inline constexpr double kPixelAspect = 1.2;

// 256 entries of red, green, blue, each 0..63, as the program uploads them.
using Palette = std::array<std::uint8_t, 768>;

struct Rgb {
  double r = 0, g = 0, b = 0;  // 0..1 on the display's scale
};

inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator-(Rgb a, Rgb b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
inline Rgb operator*(Rgb a, double s) { return {a.r * s, a.g * s, a.b * s}; }
inline Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
inline Rgb mix(Rgb a, Rgb b, double t) { return a + (b - a) * t; }
// A colour written as 0xRRGGBB with 8-bit components.
constexpr Rgb hex(std::uint32_t rgb) {
  return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
}

// One colour as three 6-bit DAC components.
struct Dac {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Dac&) const = default;
};
Dac to_dac(Rgb c);  // clamped and rounded

void set_colour(Palette& p, int index, Dac d);
Dac colour(const Palette& p, int index);
// Entries first..last (inclusive) along a gradient through `stops`, spaced evenly.
void set_ramp(Palette& p, int first, int last, const std::vector<Rgb>& stops);

struct IndexedPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // row-major palette indices
};

struct PalettedPicture {
  Palette palette{};
  IndexedPicture picture;
};

// A picture in true colour, before it is given a palette.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
  RgbPicture() = default;
  RgbPicture(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h) {}
  Rgb& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  const Rgb& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

}  // namespace halcyone::content
