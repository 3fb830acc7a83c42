#pragma once
// The magnifying lens: 40 concentric elliptical rings, each drawn with the pixels of a smaller
// source ring, so the disc of radius 28 under the lens is spread over radius 40.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace halcyone {

inline constexpr int kLensRings = 40;

// Entry r - 1: the number of points lens_ring visits for radius r.
inline constexpr std::array<std::uint8_t, kLensRings> kRingPointCount{
    2,  3,  4,  6,  8,  9,  11, 12, 14, 15, 17, 19, 20, 22, 23, 25, 27, 28, 30, 31,
    33, 35, 36, 38, 39, 41, 43, 44, 46, 47, 49, 51, 52, 54, 55, 57, 59, 60, 62, 63};
// Entry i - 1: the source ring whose pixels lens ring i shows.
inline constexpr std::array<std::uint8_t, kLensRings> kRingSourceRadius{
    1, 1,  1,  1,  2,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,  7,  7,  8,  8,  9,
    9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28};

// Centre and velocities, signed 16-bit.
struct MagnifierLens {
  std::int16_t x = 160;
  std::int16_t y = 100;
  std::int16_t vertical = 1;
  std::int16_t horizontal = 5;
};

// Turning points and top speed of the bounce.
struct LensLimits {
  std::int16_t lower_turn_y;  // L: rising turns back once y <= L
  std::int16_t upper_turn_y;  // U: falling turns back once y >= U
  std::int16_t top_speed;     // S
  std::int16_t left_x;        // W
  std::int16_t right_x;       // E
};

// Saved source rings: per lens ring a count byte m, then 4 bytes per point (m points).
struct RingSave {
  static constexpr std::size_t kBytes = 8'000;
  std::array<std::uint8_t, kBytes> bytes{};
  std::size_t pointer = 0;  // save: next free byte; draw: the current saved point
  unsigned step = 0;        // draw: saved points per visit, 6 fraction bits
  unsigned fraction = 0;
};

enum class LensMode { save, draw };

// The points of one quarter ellipse (aspect 4:5, so it looks round on the tall pixels), from the
// top (xc, yc - r) clockwise to the right end at row yc; `visit(x, y)` for each, in 16-bit
// arithmetic.
template <typename Visit>
void lens_ring_points(std::int16_t xc, std::int16_t yc, int r, Visit&& visit) {
  const auto w = [](int v) { return static_cast<std::int16_t>(v); };
  std::int16_t x = xc;
  std::int16_t y = w(yc - r);
  std::int16_t X = 0;
  std::int16_t Y = w(200 * r);
  std::int16_t D = w(100 * r - 89);
  while (X < Y) {
    visit(x, y);
    x = w(x + 1);
    X = w(X + 128);
    if (D > 0) {
      y = w(y + 1);
      Y = w(Y - 200);
      D = w(D + X + 64 - Y);
    } else {
      D = w(D + X + 64);
    }
  }
  const int half = (X + Y) >> 1;  // floor of the halved sum
  D = w(D - 27 - half);
  while (y <= yc) {
    visit(x, y);
    y = w(y + 1);
    Y = w(Y - 200);
    if (D > 0) {
      D = w(D + 100 - Y);
    } else {
      x = w(x + 1);
      X = w(X + 128);
      D = w(D + 100 - Y + X);
    }
  }
}

// One ring: save appends the four mirrored image bytes of each visit to `save`; draw writes the
// current saved point's four bytes, each as two neighbouring pixels, then steps through the
// saved points by save.step / 64 per visit. Offsets are 16-bit (320 y + x) and any that lie
// beyond `image` are skipped.
void lens_ring(std::span<std::uint8_t> image, std::int16_t xc, std::int16_t yc, int r,
               LensMode mode, RingSave& save);
// Saves all 40 source rings, then draws all 40 lens rings, on `image`.
void lens_apply(std::span<std::uint8_t> image, const MagnifierLens& lens, RingSave& save);
// Moves the centre for the next frame: a bounce between the turning rows with acceleration 1
// up to the top speed, and a slide between the two edges.
void lens_move(MagnifierLens& lens, const LensLimits& limits);

}  // namespace halcyone
