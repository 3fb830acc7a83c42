#pragma once
// The tenth effect: a solid logo of three extruded block letters turning about its centre, in grey
// levels that only a moving point light reveals; the light shows as a small white cross unless it
// is behind the logo. Runs until the music reaches order 42, fades to white and clears the screen.
#include <array>
#include <cstdint>
#include <span>

#include "effects/vector/object_core.hpp"
#include "effects/vector/walk_quad.hpp"
#include "pc/pc.hpp"

namespace halcyone {

// Three letters built from bars 20 units deep: fronts at z = 200, backs at z = 220 and the sides
// that close each outline, all inside x 60..260, y 60..140.
inline constexpr std::size_t kLogoQuads = 48;
extern const std::array<Quad, kLogoQuads> kLogoModel;

inline constexpr std::uint32_t kLogoPathBytes = 966;  // 161 entries of (x, y, z)

// Brightness falls with the Manhattan distance from the light: 255 - D, black from 255 on.
std::uint8_t logo_shade(const Vertex& light, std::int16_t x, std::int16_t y, std::int16_t z);

// One sample of the walk: a 2 x 2 block in the sample's shade; rows outside 0..199 are not drawn
// and at row 199 only the upper half is.
void plot_logo_block(std::span<std::uint8_t> frame, const Vertex& light, const WalkPoint& p);

// One frame of the logo into a cleared frame: turned by `angles` about (160, 100, 200), sorted,
// every quad walked and shaded by the light, and the light's marker.
void draw_spotlit_logo(std::span<std::uint8_t> frame, const Angles& angles, const Vertex& light);

// 5, 6 and 7 degrees; an angle above 359 comes back by 360.
void advance_logo_angles(Angles& angles);

void run_spotlit_logo(pc::Pc& pc, std::uint16_t stream);

}  // namespace halcyone
