/*
 * Paints a tunnel of nested squares, nearest first, so that each farther square covers part of the
 * one before and leaves a ring of it. A TunnelSet carries the state of a run: its depths, angles
 * and current palette change from frame to frame. For each frame draw_square_tunnel turns, moves
 * and projects the corners, then takes each square through clear_spans, record_edge for its four
 * edges, and fill_spans. run_square_tunnel repeats this until the set's end order, with a call to
 * the palette fade after each frame.
 */
#include "effects/landscape/run_square_tunnel.hpp"

#include <algorithm>
#include <cstdlib>

#include "services/conventional.hpp"
#include "services/music_position.hpp"

namespace halcyone {

namespace {

// The reset tests for exactly this depth, so a set's start and step must land on it: from 0 by
// steps of 2 it takes 110 frames, from -140 by steps of 4 it takes 20.
constexpr std::int16_t kNearest = -220;   // projection divisor 5
constexpr std::int16_t kDepthReset = 80;  // two places of 40 back: the colours continue

// The corners go round the square, so neighbours in the array form an edge. All four share one
// depth, which lets corner A stand for the whole square in the reset test.
Quad tunnel_square(std::int16_t half, std::int16_t z) {
  const auto h = half;
  const auto m = wrap16(-half);
  return Quad{{Vertex{m, h, z}, Vertex{h, h, z}, Vertex{h, m, z}, Vertex{m, m, z}}};
}

// Going back to 0 equals subtracting 360 only because the steps in use (1, 3 and 10) divide 360
// and the angles start at 0.
void step_angle(std::uint16_t& angle, int by) {
  angle = static_cast<std::uint16_t>(angle + by);
  if (angle > 359) angle = 0;
}

// 32-bit product of a table entry, shifted down by 10 rounding toward minus infinity.
std::int16_t sine_term(std::int32_t factor, std::int16_t entry) {
  return wrap16(floor_shr(factor * entry, 10));
}

}  // namespace

std::array<TunnelSet, 3> make_tunnel_sets() {
  std::array<TunnelSet, 3> sets{};
  for (TunnelSet& set : sets) {
    set.current_palette.fill(63);
    set.target_palette.fill(0);
    // Square k is painted in entry k + 1, so these odd entries make the squares with even k white
    // and leave the others black.
    for (int e = 1; e <= 39; e += 2) std::fill_n(set.target_palette.begin() + e * 3, 3, 63);
    set.offset_step = 2;
  }
  TunnelSet& first = sets[0];
  // The count must be odd: the last square is then white and the entry after it, 22 here and 18 in
  // the other two sets, is black for the closing fill.
  first.square_count = 21;
  for (int k = 0; k < 21; ++k) first.squares[k] = tunnel_square(40, wrap16(40 * k));
  first.depth_shift = 0;
  first.depth_step = 2;
  first.offset_rule = OffsetRule::drop;
  first.end_order = 44;
  first.frame_paragraphs = 4'000;  // 64,000 bytes

  TunnelSet& second = sets[1];
  second.square_count = 17;
  for (int k = 0; k < 10; ++k) second.squares[k] = tunnel_square(40, wrap16(40 * k));
  // From here on the squares stand 80 apart, k = 10 at 440 and k = 15 at 840, so 17 squares reach
  // depth 920 where the first set's 21 reach 800.
  for (int k = 10; k < 16; ++k) second.squares[k] = tunnel_square(40, wrap16(440 + 80 * (k - 10)));
  second.squares[16] = tunnel_square(30, 920);
  second.depth_shift = -140;
  second.depth_step = 4;
  second.offset_rule = OffsetRule::drift;
  second.end_order = 46;
  second.frame_paragraphs = 4'096;  // 65,536 bytes

  TunnelSet& third = sets[2];
  // Copies the second set with its squares, palettes and steps, so this must come after all of the
  // assignments to it.
  third = second;
  third.offset_rule = OffsetRule::swirl;
  third.end_order = 48;
  third.frame_paragraphs = 4'369;  // 69,904 bytes
  return sets;
}

void clear_spans(SpanTable& spans) { spans.fill(Span{}); }

void record_edge(SpanTable& spans, std::int16_t x0, std::int16_t y0, std::int16_t x1,
                 std::int16_t y1) {
  int sx = x0 + 160, sy = y0 + 100, ex = x1 + 160, ey = y1 + 100;
  const bool y_major = std::abs(ey - sy) > std::abs(ex - sx);
  int* s_major = y_major ? &sy : &sx;
  int* e_major = y_major ? &ey : &ex;
  // The loop below counts upward along the longer axis, so the ends are exchanged as whole points
  // when they run the other way.
  if (*s_major > *e_major) {
    std::swap(sx, ex);
    std::swap(sy, ey);
  }
  const int major_from = y_major ? sy : sx;
  const int major_to = y_major ? ey : ex;
  const int minor_from = y_major ? sx : sy;
  const int minor_to = y_major ? ex : ey;
  const int d_major = major_to - major_from;
  const int d_minor = std::abs(minor_to - minor_from);
  const int minor_dir = minor_to > minor_from ? 1 : -1;

  const auto record = [&](int x, int y) {
    // A point beyond the side is moved to the border, not dropped, so a square wider than the
    // screen still gets both ends of its rows. Column 0 is kept out because left 0 marks a row
    // without a span.
    if (x <= 0) x = 1;
    if (x > 318) x = 318;
    if (y < 0 || y > 198) return;
    Span& span = spans[static_cast<std::size_t>(y)];
    const auto ux = static_cast<std::uint16_t>(x);
    if (span.left == 0) {
      // The first point of a row waits in right while left is still 0. Points at 200 and then 120
      // give left 120 and right 200.
      if (span.right == 0) {
        span.right = ux;  // a single point is no span yet
      } else {
        span.left = std::min(span.right, ux);
        span.right = std::max(span.right, ux);
      }
      return;
    }
    if (ux <= span.left) span.left = ux;
    if (ux > span.right) span.right = ux;
  };

  int minor = minor_from;
  // The error term decides when the shorter axis moves. An edge 4 long and 2 across starts with e
  // = 0 and records the minor offsets 0, 1, 1, 2, 2.
  int e = 2 * d_minor - d_major;
  for (int major = major_from; major <= major_to; ++major) {
    if (y_major) {
      record(minor, major);
    } else {
      record(major, minor);
    }
    if (e >= 0) {
      minor += minor_dir;
      e += 2 * (d_minor - d_major);
    } else {
      e += 2 * d_minor;
    }
  }
}

void fill_spans(const SpanTable& spans, std::span<std::uint8_t> frame, std::uint8_t colour) {
  for (std::size_t row = 0; row < spans.size(); ++row) {
    const Span& span = spans[row];
    if (span.left == 0 || span.right <= span.left) continue;
    const std::size_t from = row * kScreenWidth + span.left;
    // The right column itself is not painted: left 1 and right 318 fill 317 columns, 1 to 317.
    const std::size_t count = span.right - span.left;
    if (from + count > frame.size()) continue;
    std::fill_n(frame.begin() + static_cast<std::ptrdiff_t>(from), count, colour);
  }
}

// z must not reach -225, where the divisor is 0. With r = 40 and z = -10, -18,000 / 215 truncates
// to -83 and halves to -42; r = -40 gives 83 and 41.
std::int16_t tunnel_project(std::int16_t r, std::int16_t z) {
  const std::int32_t divisor = wrap16(z + 225);
  const std::int16_t q = wrap16(-450 * std::int32_t{r} / divisor);
  return wrap16(floor_shr(q, 1));
}

void draw_square_tunnel(TunnelSet& set, std::span<std::uint8_t> frame) {
  clear_frame(frame);
  const std::size_t count = std::min<std::size_t>(set.square_count, kMaxTunnelSquares);
  const std::int16_t s = table_sin(set.rotation_angle);
  const std::int16_t c = table_cos(set.rotation_angle);
  for (std::size_t k = 0; k < count; ++k) {
    for (std::size_t i = 0; i < 4; ++i) {
      Vertex& v = set.squares[k].corner[i];
      // The stored x and y are never overwritten; each frame turns them afresh by the full angle,
      // so rounding does not build up. Only the depth is carried over.
      const std::int16_t xr = wrap16(floor_shr(std::int32_t{v.x} * c - std::int32_t{v.y} * s, 10));
      const std::int16_t yr = wrap16(floor_shr(std::int32_t{v.y} * c + std::int32_t{v.x} * s, 10));
      v.z = wrap16(v.z - set.depth_step);
      set.projected[k].corner[i] = Vertex{tunnel_project(xr, v.z), tunnel_project(yr, v.z), v.z};
    }
  }

  std::int16_t ox = 0, oy = 0;
  // Drift takes one circling base offset per frame. The loop below adds offset_step to it for each
  // square, so with a step of 2 the last of 17 squares lies 34 beyond the base.
  if (set.offset_rule == OffsetRule::drift) {
    ox = sine_term(50, table_sin(set.offset_angle));
    oy = sine_term(50, table_cos(set.offset_angle));
    step_angle(set.offset_angle, 10);
  }

  SpanTable spans{};
  set.colour = 1;
  for (std::size_t k = 0; k < count; ++k) {
    const auto n = static_cast<std::int16_t>(count - k);
    std::int16_t dx = 0, dy = 0;
    switch (set.offset_rule) {
      case OffsetRule::drop:
        // The nearest of 21 squares moves down 21 rows and the farthest 1, which bends the tunnel.
        dy = n;
        break;
      case OffsetRule::drift:
        ox = wrap16(ox + set.offset_step);
        oy = wrap16(oy + set.offset_step);
        dx = ox;
        dy = oy;
        break;
      case OffsetRule::swirl:
        // The radius shrinks with distance, from 34 for the nearest of 17 squares to 2 for the
        // farthest. The angle moves one degree per square, so it gains 17 degrees a frame.
        dx = wrap16(sine_term(2 * n, table_sin(set.offset_angle)) + set.offset_step);
        dy = wrap16(sine_term(2 * n, table_cos(set.offset_angle)) + set.offset_step);
        step_angle(set.offset_angle, 1);
        break;
    }
    clear_spans(spans);
    const Quad& p = set.projected[k];
    for (std::size_t i = 0; i < 4; ++i) {
      const Vertex& from = p.corner[i];
      const Vertex& to = p.corner[(i + 1) % 4];
      record_edge(spans, wrap16(from.x + dx), wrap16(from.y + dy), wrap16(to.x + dx),
                  wrap16(to.y + dy));
    }
    fill_spans(spans, frame, set.colour);
    set.colour = static_cast<std::uint8_t>(set.colour + 1);
  }

  // The reset follows the painting: square 0 is shown at -220 and put back to -140 before the next
  // step, so its divisor does not fall below 5.
  if (count > 0 && set.squares[0].a().z == kNearest) {
    for (std::size_t k = 0; k < count; ++k) {
      for (Vertex& v : set.squares[k].corner) v.z = wrap16(v.z + kDepthReset);
    }
  }
  // The spans still hold the farthest square: painted once more in a black entry, it is the hole
  // at the end of the tunnel.
  fill_spans(spans, frame, set.colour);
}

// A run uses its set up: depths, angles and palette stay changed, and depth_shift would be added
// again on a second run with the same set.
void run_square_tunnel(pc::Pc& pc, std::uint16_t /*stream*/, TunnelSet& set) {
  DosBlock frame_block(pc, set.frame_paragraphs, "frame");
  const auto frame = frame_block.bytes(kFrameBytes);
  for (std::size_t k = 0; k < std::min<std::size_t>(set.square_count, kMaxTunnelSquares); ++k) {
    for (Vertex& v : set.squares[k].corner) v.z = wrap16(v.z + set.depth_shift);
  }
  do {
    draw_square_tunnel(set, frame);
    present_frame(pc, frame);
    fade_toward(pc, set.current_palette, set.target_palette, TowardRule::masked_step);
    step_angle(set.rotation_angle, 3);
  } while (music_position(pc).order < set.end_order);
  frame_block.free();
  fade_to_white(pc, set.target_palette, WhiteRule::step_of_3, 64);
}

}  // namespace halcyone
