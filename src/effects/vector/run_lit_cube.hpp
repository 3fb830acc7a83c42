#pragma once
// The eighth effect: a cube turning about its centre without perspective, its faces textured with
// the frames the bordered animation recorded (one per shown frame), lit by a point light that
// travels a path from the stream and shows as a small cross. Runs until order 32, fades to black
// and frees the recorded frames.
#include <array>
#include <cstdint>
#include <span>

#include "effects/vector/object_core.hpp"
#include "effects/vector/walk_quad.hpp"
#include "pc/pc.hpp"

namespace halcyone {

inline constexpr std::uint32_t kLightPathEntries = 151;
inline constexpr std::uint16_t kLightPathBytes = 906;  // (x, y, z), signed 16-bit, little-endian
inline constexpr std::uint32_t kCubeTextureSide = 100;
inline constexpr std::uint32_t kCubeTextureBytes = 10'000;
inline constexpr std::uint32_t kCubeRecordedFrames = 20;
inline constexpr int kLitCubeLeftmostX = 5;  // samples left of this column are not drawn
inline constexpr std::int32_t kLightReach = 127;  // farther points keep the texel's own bank

using LightPath = std::array<std::uint8_t, kLightPathBytes>;

// The cube with corners at 100 and 175 on each axis, turned about (138, 138, 138).
extern const std::array<Quad, 6> kLitCubeModel;
inline constexpr Pivot kLitCubePivot{138, 138, 138};
// Added after the rotations: x + 22, y - 38 puts the centre near (160, 100).
inline constexpr std::int16_t kLitCubeOffsetX = 22;
inline constexpr std::int16_t kLitCubeOffsetY = -38;
// The walk of each face: column edge A->D, row edge A->B, accumulators from 10, rows restart x, y
// and the 8.8 texture accumulator while the depth carries on.
extern const WalkParams kLitCubeWalk;

// The light for the next frame: the entry at byte offset `index` (back to 0 once it has reached
// 906) with 30 added to its z; the index moves on by one entry.
Vertex next_light(const LightPath& path, std::uint16_t& index);

// A texel at distance D from the light: within 127 it moves 7 - D / 16 banks of 32 brighter,
// wrapping at 256; farther it keeps its colour.
std::uint8_t light_texel(std::uint8_t texel, std::int32_t distance);

// The plot rule of the faces: nothing left of x = 5; otherwise the lit texel at the sample's
// texel offset goes to (x, y) and (x + 1, y).
void plot_lit_point(std::span<std::uint8_t> frame, std::span<const std::uint8_t> texture,
                    const WalkPoint& point, const Vertex& light);

// One frame of the cube into a cleared frame: turned by `angles`, its four nearest faces walked
// with `texels` and lit by `light`, and the light's marker.
void draw_lit_cube(std::span<std::uint8_t> image, std::span<const std::uint8_t> texels,
                   const Angles& angles, const Vertex& light);

// The angles step by 4, 3 and 2 degrees, each brought back below 359 by subtracting 360.
void advance_lit_cube_angles(Angles& angles);

// Reads 906 bytes. `handover_handle` holds the 20 recorded 100 x 100 frames; it is freed before
// the return. Uses the palette the display holds; ends with the Screen cleared and the palette
// faded to black.
void run_lit_cube(pc::Pc& pc, std::uint16_t stream, std::uint16_t handover_handle);

}  // namespace halcyone
