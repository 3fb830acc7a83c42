#pragma once
// The third effect: a 100 x 100 texture on a flat square that turns and breathes between 80 and
// 140 pixels, every texel repeated at whole multiples of the square's edges so that a grid of 9 to
// 25 copies fills the screen. Runs until the music reaches order 7 and leaves its last frame under
// a near-white palette.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "effects/vector/object_core.hpp"
#include "pc/pc.hpp"

namespace halcyone {

inline constexpr int kTileTextureSide = 100;
inline constexpr std::uint32_t kTileTextureBytes = 10'000;
// Canvas row r is screen row r (row 200 is drawn into but never shown); canvas column c is screen
// column c - 96, so that copies just beyond the screen's sides land in a margin, unclipped.
inline constexpr int kTileCanvasRows = 201;
inline constexpr int kTileCanvasPitch = 512;
inline constexpr int kTileCanvasMargin = 96;
inline constexpr std::uint32_t kTileCanvasBytes = kTileCanvasRows * kTileCanvasPitch;

// Size, size step and angle of the square, carried from frame to frame.
struct TileMotion {
  std::int16_t size = 100;
  std::int16_t size_step = -1;
  std::uint16_t angle = 0;
  // Angle 4 degrees back; the size moves by its step and turns at 80 and at 140.
  void advance();
};

// The square of side `size` centred on the screen, turned by `angle` about (160, 100).
std::array<Vertex, 4> tile_square(std::int16_t size, std::uint16_t angle);

// The copies (i, j) drawn at offsets i * (B - A) + j * (D - A): 9 above size 120, 21 from 88 to
// 120, all 25 up to 87.
struct TileCopy {
  std::int8_t i = 0;
  std::int8_t j = 0;
};
std::span<const TileCopy> tile_copies(std::int16_t size);

// Working memory of draw_tiles, kept from frame to frame.
struct TileScratch {
  std::vector<std::uint16_t> last;   // the square's samples: the last to write each pixel, from 1
  std::vector<std::uint8_t> value;   // and what it wrote
  std::vector<std::uint16_t> owner;  // the canvas: the sample whose copy wrote each pixel last
};

// Walks the turned square over the texture and writes every sample, two pixels wide, at each of
// the size's copies into the canvas.
void draw_tiles(std::span<std::uint8_t> canvas, std::span<const std::uint8_t> texture,
                const std::array<Vertex, 4>& square, std::int16_t size, TileScratch& scratch);
void draw_tiles(std::span<std::uint8_t> canvas, std::span<const std::uint8_t> texture,
                const std::array<Vertex, 4>& square, std::int16_t size);

void run_spinning_tiles(pc::Pc& pc, std::uint16_t stream);

}  // namespace halcyone
