#pragma once
// The integer toolkit of the vector effects: points turned about a pivot, a perspective
// projection, a depth sort of quadrilaterals, and the fixed-point stepping along edges that
// walk_quad (walk_quad.hpp) builds on. Everything is 16-bit integer arithmetic, 32-bit only for
// products and divisions; values wrap at 16 bits exactly as the machine's registers did.
#include <array>
#include <cstdint>
#include <span>

#include "effects/vector/sine_table.hpp"

namespace halcyone {

// --- Explicit-width helpers ----------------------------------------------------------------------

// Low 16 bits, as a signed value (C++20 conversions are modular).
constexpr std::int16_t wrap16(std::int32_t v) { return static_cast<std::int16_t>(v); }
// Arithmetic shift right: a division by 2^bits that rounds toward minus infinity.
constexpr std::int32_t floor_shr(std::int32_t v, int bits) { return v >> bits; }
// A table entry times a 16-bit difference, divided by 1024 rounding down, kept to 16 bits.
constexpr std::int16_t scaled_product(std::int16_t entry, std::int16_t difference) {
  return wrap16(floor_shr(std::int32_t{entry} * difference, 10));
}

// --- Geometry ---------------------------------------------------------------------------------

// Models are authored in screen-like units: x right, y down, z away from the viewer.
struct Vertex {
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::int16_t z = 0;
  friend constexpr bool operator==(const Vertex&, const Vertex&) = default;
};

// Corners A, B, C, D in order around the quadrilateral: A->B is the row edge, A->D the column
// edge, C the corner opposite A. Vertices are never shared between quads.
struct Quad {
  std::array<Vertex, 4> corner{};
  constexpr Vertex& a() { return corner[0]; }
  constexpr Vertex& b() { return corner[1]; }
  constexpr Vertex& c() { return corner[2]; }
  constexpr Vertex& d() { return corner[3]; }
  constexpr const Vertex& a() const { return corner[0]; }
  constexpr const Vertex& b() const { return corner[1]; }
  constexpr const Vertex& c() const { return corner[2]; }
  constexpr const Vertex& d() const { return corner[3]; }
  friend constexpr bool operator==(const Quad&, const Quad&) = default;
};

// The point all three rotations turn about.
using Pivot = Vertex;

// Whole degrees 0..359 about x, y and z; they index the sine table directly.
struct Angles {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint16_t z = 0;
};

// The screen point toward which depth draws everything, and the (negative) depth of the eye.
struct Perspective {
  std::int16_t screen_x = 160;
  std::int16_t screen_y = 100;
  std::int16_t eye_z = -100;
};

// --- Rotations, transform, projection, sort ----------------------------------------------------

// Each turns one vertex in place about the pivot; every product is floored on its own before the
// terms are added, and the sums wrap at 16 bits.
void rotate_x(Vertex& v, const Pivot& pivot, std::uint16_t angle);
void rotate_y(Vertex& v, const Pivot& pivot, std::uint16_t angle);
void rotate_z(Vertex& v, const Pivot& pivot, std::uint16_t angle);

// Copies the model into the working copy, then turns every vertex in order about x, y and z and
// hands it to the effect's own post-step (a screen offset and/or project). The model is never
// changed. `working` must be at least as long as `model`.
template <class PostStep>
void transform_vertices(std::span<const Quad> model, std::span<Quad> working, const Pivot& pivot,
                        const Angles& angles, PostStep&& post_step) {
  for (std::size_t i = 0; i < model.size() && i < working.size(); ++i) {
    working[i] = model[i];
    for (Vertex& v : working[i].corner) {
      rotate_x(v, pivot, angles.x);
      rotate_y(v, pivot, angles.y);
      rotate_z(v, pivot, angles.z);
      post_step(v);
    }
  }
}
inline void transform_vertices(std::span<const Quad> model, std::span<Quad> working,
                               const Pivot& pivot, const Angles& angles) {
  transform_vertices(model, working, pivot, angles, [](Vertex&) {});
}

// Replaces x and y by the screen position; z is kept. The vertex must lie in front of the eye
// (z > eye_z): the models and motions that use it keep it there.
void project(Vertex& v, const Perspective& perspective);

// The 16-bit wrapping sum of the four depths, the key of the depth sort.
std::int16_t depth_key(const Quad& quad);
// Bubble sort, farthest first: passes of neighbour comparisons until one makes no exchange, so
// quads with equal keys keep their order.
void sort_quads(std::span<Quad> quads);

// --- Edge stepping ------------------------------------------------------------------------------

// Fixed point: 10 fraction bits, 1024 = one pixel or one unit.
inline constexpr std::int16_t kUnit = 1024;

// What edge_setup prepares: `count` steps (at least 1) and the per-step advances.
struct EdgeWalk {
  std::int32_t count = 1;
  std::int16_t step_x = 0;
  std::int16_t step_y = 0;
  std::int16_t step_extra = 0;  // depth, or texel advance
  friend constexpr bool operator==(const EdgeWalk&, const EdgeWalk&) = default;
};

enum class EdgeForm {
  depth,     // count = longer extent + 1; extra = signed ((z1 - z0) + 1) * 1024 / count
  textured,  // count = longer extent + 2; extra = texels * 1024 / count; z is not used
  flat,      // count = longer extent + 1; extra = 100 * 1024 / count (a texture 100 texels across)
};

// Stepping from start toward end: a whole unit per step along the longer axis, a fraction along
// the shorter. `texels` is used by the textured form only.
EdgeWalk edge_setup(const Vertex& start, const Vertex& end, EdgeForm form,
                    std::uint16_t texels = 0);

// Adds the step to the accumulator and returns the whole units it now holds, leaving the
// fraction. A negative accumulator keeps -1024..-1 (its whole part rounds toward zero), so the
// position is conserved but an accumulator of exactly -1024 does not move.
constexpr std::int16_t carry_whole(std::int16_t& accumulator, std::int16_t step) {
  const std::int16_t sum = wrap16(accumulator + step);
  if (sum < 0) {
    accumulator = wrap16((sum & 1023) - 1024);
    return wrap16(floor_shr(sum, 10) + 1);
  }
  accumulator = wrap16(sum & 1023);
  return wrap16(floor_shr(sum, 10));
}
// carry_whole, moving the coordinate by the whole units.
constexpr void carry_fraction(std::int16_t& accumulator, std::int16_t step,
                              std::int16_t& coordinate) {
  coordinate = wrap16(coordinate + carry_whole(accumulator, step));
}
// The same rule on 8 fraction bits (8.8 fixed point), for a texture channel.
constexpr std::int16_t carry_whole8(std::int16_t& accumulator, std::int16_t step) {
  const std::int16_t sum = wrap16(accumulator + step);
  if (sum < 0) {
    accumulator = wrap16((sum & 255) - 256);
    return wrap16(floor_shr(sum, 8) + 1);
  }
  accumulator = wrap16(sum & 255);
  return wrap16(floor_shr(sum, 8));
}

// --- The light ---------------------------------------------------------------------------------

// The next entry (x, y, z; little-endian words) of a light path at byte offset `index`, which then
// moves on by one entry; at the end of the path it starts again from the first.
Vertex next_path_entry(std::span<const std::uint8_t> path, std::uint16_t& index);

// --- The light's marker -------------------------------------------------------------------------

// The light shows as a five-pixel cross in colour 255 when all five pixels are still 0 or when
// the light is in front (z <= 100). Pixels are addressed as y * 320 + x; any that fall outside
// the frame (the path comes from the data) are neither tested nor painted.
void light_marker(std::span<std::uint8_t> frame, std::int16_t x, std::int16_t y, std::int16_t z);

}  // namespace halcyone
