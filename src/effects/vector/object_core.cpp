/*
 * Supplies the integer steps that a vector effect strings together: turn vertices, project them,
 * sort the quads by depth and prepare the walk along their edges. The functions keep no state of
 * their own; vertices and quads are changed in place, and the light path's position lives in the
 * caller's index. Sorting works on the depths that project leaves untouched, so it can follow the
 * projection.
 */
#include "effects/vector/object_core.hpp"

#include <cstdlib>
#include <utility>

namespace halcyone {

// Both differences are taken before either coordinate is written, since each result needs the old
// y and z. With s = 1,024 and c = 0, y becomes pivot.y + dz and z becomes pivot.z - dy.
void rotate_x(Vertex& v, const Pivot& pivot, std::uint16_t angle) {
  const std::int16_t s = table_sin(angle);
  const std::int16_t c = table_cos(angle);
  const std::int16_t dy = wrap16(v.y - pivot.y);
  const std::int16_t dz = wrap16(v.z - pivot.z);
  v.y = wrap16(pivot.y + scaled_product(c, dy) + scaled_product(s, dz));
  v.z = wrap16(pivot.z + scaled_product(c, dz) - scaled_product(s, dy));
}

void rotate_y(Vertex& v, const Pivot& pivot, std::uint16_t angle) {
  const std::int16_t s = table_sin(angle);
  const std::int16_t c = table_cos(angle);
  const std::int16_t dx = wrap16(v.x - pivot.x);
  const std::int16_t dz = wrap16(v.z - pivot.z);
  v.x = wrap16(pivot.x + scaled_product(c, dx) - scaled_product(s, dz));
  v.z = wrap16(pivot.z + scaled_product(c, dz) + scaled_product(s, dx));
}

void rotate_z(Vertex& v, const Pivot& pivot, std::uint16_t angle) {
  const std::int16_t s = table_sin(angle);
  const std::int16_t c = table_cos(angle);
  const std::int16_t dx = wrap16(v.x - pivot.x);
  const std::int16_t dy = wrap16(v.y - pivot.y);
  v.x = wrap16(pivot.x + scaled_product(c, dx) + scaled_product(s, dy));
  v.y = wrap16(pivot.y + scaled_product(c, dy) - scaled_product(s, dx));
}

// The factor f has 6 fraction bits and is negative, hence the subtraction at the end. With the eye
// at -100, depth 0 gives f = -64 and leaves x alone; depth 100 gives -32, so x 200 becomes 160 +
// 20 = 180. The offset times f must fit 16 bits, or the point wraps to another place.
void project(Vertex& v, const Perspective& p) {
  const std::int16_t d = wrap16(v.z - p.eye_z);
  const std::int16_t numerator = wrap16(p.eye_z * 64);
  const std::int16_t f = wrap16(numerator / d);  // truncates toward zero
  const std::int16_t sx = wrap16(wrap16(v.x - p.screen_x) * f);
  const std::int16_t sy = wrap16(wrap16(v.y - p.screen_y) * f);
  v.x = wrap16(p.screen_x - floor_shr(sx, 6));
  v.y = wrap16(p.screen_y - floor_shr(sy, 6));
}

std::int16_t depth_key(const Quad& quad) {
  std::int16_t sum = 0;
  // The sum stands in for the average depth and keeps its order while it fits 16 bits; four depths
  // of 8,192 would already wrap to -32,768.
  for (const Vertex& v : quad.corner) sum = wrap16(sum + v.z);
  return sum;
}

void sort_quads(std::span<Quad> quads) {
  if (quads.size() < 2) return;
  bool exchanged = true;
  while (exchanged) {
    exchanged = false;
    for (std::size_t i = 0; i + 1 < quads.size(); ++i) {
      // The strict comparison also ends the loop, since equal keys would otherwise be exchanged
      // forever. Keys 10, 30, 20 become 30, 20, 10 in one pass, and a second pass finds nothing to
      // do.
      if (depth_key(quads[i]) < depth_key(quads[i + 1])) {
        std::swap(quads[i], quads[i + 1]);
        exchanged = true;
      }
    }
  }
}

// Works out the steps as if the edge ran left to right with x as its longer axis, then undoes each
// assumption by its flag. From (10, 20) to (14, 10) in the flat form the extents are 5 and 11, so
// count is 11, step_x is 5 * 1024 / 11 = 465 and step_y is -1024.
EdgeWalk edge_setup(const Vertex& start, const Vertex& end, EdgeForm form, std::uint16_t texels) {
  std::int32_t x0 = start.x, y0 = start.y, x1 = end.x, y1 = end.y;
  const bool flag_a = x0 > x1;
  if (flag_a) {
    std::swap(x0, x1);
    std::swap(y0, y1);  // the depths stay where they are
  }
  const bool flag_b = y0 > y1;
  // Extents are taken in full width, so that the count can never wrap to zero.
  std::int32_t p = (x1 - x0) + 1;
  std::int32_t q = std::abs(y1 - y0) + 1;
  const bool flag_c = q > p;
  if (flag_c) std::swap(p, q);

  EdgeWalk walk;
  walk.count = form == EdgeForm::textured ? p + 1 : p;
  const auto unsigned_ratio = [&](std::uint32_t units) {
    return wrap16(
        static_cast<std::int32_t>(units * 1024u / static_cast<std::uint32_t>(walk.count)));
  };
  std::int16_t step_y = unsigned_ratio(static_cast<std::uint32_t>(q));
  std::int16_t step_x = kUnit;
  switch (form) {
    case EdgeForm::depth: {
      // The depths come from the original start and end, so the sign is already right and flag_a
      // does not touch this step.
      const std::int32_t r = wrap16(end.z - start.z + 1);
      walk.step_extra = wrap16(r * 1024 / walk.count);
      break;
    }
    case EdgeForm::textured:
      walk.step_extra = unsigned_ratio(texels);
      break;
    case EdgeForm::flat:
      walk.step_extra = unsigned_ratio(100);
      break;
  }
  if (flag_a) {
    step_y = wrap16(-step_y);
    step_x = wrap16(-step_x);
  }
  if (flag_c) std::swap(step_x, step_y);
  // This must follow the exchange above: until then step_y may hold the advance of the x axis.
  if (flag_b) step_y = wrap16(-step_y);
  walk.step_x = step_x;
  walk.step_y = step_y;
  return walk;
}

Vertex next_path_entry(std::span<const std::uint8_t> path, std::uint16_t& index) {
  // Fewer than 6 bytes left means a new round, so a leftover partial entry is skipped: a 20-byte
  // path gives offsets 0, 6, 12 and then 0 again. A path shorter than one entry yields a zero
  // vertex.
  if (std::size_t{index} + 6 > path.size()) index = 0;
  if (path.size() < 6) return Vertex{};
  const auto word = [&](std::size_t at) {
    return static_cast<std::int16_t>(path[at] | (path[at + 1] << 8));
  };
  const Vertex v{word(index), word(index + 2u), word(index + 4u)};
  index = static_cast<std::uint16_t>(index + 6);
  return v;
}

void light_marker(std::span<std::uint8_t> frame, std::int16_t x, std::int16_t y, std::int16_t z) {
  const std::int32_t centre = std::int32_t{y} * 320 + x;
  const std::array<std::int32_t, 5> offsets = {centre, centre - 1, centre + 1, centre - 320,
                                               centre + 320};
  const auto inside = [&](std::int32_t o) {
    return o >= 0 && static_cast<std::size_t>(o) < frame.size();
  };
  // All five pixels are tested before the first is painted, so the cross appears whole or not at
  // all, apart from pixels outside the frame.
  bool clear = true;
  for (std::int32_t o : offsets) {
    if (inside(o) && frame[static_cast<std::size_t>(o)] != 0) clear = false;
  }
  if (!clear && z > 100) return;
  for (std::int32_t o : offsets) {
    if (inside(o)) frame[static_cast<std::size_t>(o)] = 255;
  }
}

}  // namespace halcyone
