#pragma once
// The fourth effect: a 100 x 100 picture tiled over the screen, and over it a turning cube that
// slides in from the left, drawn as 3 x 3 blocks whose colours are the background's shifted by
// the depth, so that the cube's near parts show as grey patches. Runs until the music reaches
// order 10 and leaves its last frame under an all-white palette.
#include <array>
#include <cstdint>
#include <span>

#include "effects/vector/object_core.hpp"
#include "pc/pc.hpp"
#include "services/screen.hpp"

namespace halcyone {

// The cube of side 100 around (160, 100, 100).
extern const std::array<Quad, 6> kSlidingCubeModel;

// Entries 128..255 become a grey ramp: 128 + i is (i / 2, i / 2, i / 2).
void apply_grey_ramp(Palette& palette);
// Repeats the picture in rows 50..149, columns 110..209 over the whole 320 x 200 background.
void tile_background(std::span<std::uint8_t> background);

// One frame's cube: the background copied into the frame, the cube turned by `angles`, projected,
// slid right by `slide` - 210, sorted, and its four nearer faces walked. `cursor` is where the
// next block takes its background colour from; it carries from frame to frame.
void draw_sliding_cube(std::span<std::uint8_t> frame, std::span<const std::uint8_t> background,
                       const Angles& angles, std::int16_t slide, std::uint16_t& cursor);
// One sample of the walk: written as a 3 x 3 block only when 0 <= z <= 75 and 4 <= x <= 316.
void plot_cube_block(std::span<std::uint8_t> frame, std::span<const std::uint8_t> background,
                     std::int16_t x, std::int16_t y, std::int16_t z, std::uint16_t& cursor);

// Angles step by 4, 3 and 2 degrees; one that reaches 359 or more comes back by 360.
void advance_cube_angles(Angles& angles);

void run_sliding_cube(pc::Pc& pc, std::uint16_t stream);

}  // namespace halcyone
