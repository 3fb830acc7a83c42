#pragma once
// The square tunnel: nested filled squares, alternately white and black, turning about the view
// axis and moving toward the viewer, the farthest one black. Three runs with their own TunnelSet
// (calls 11, 12 and 13 of the sequence), each fading in from white and out to white.
#include <array>
#include <cstdint>
#include <span>

#include "effects/vector/object_core.hpp"
#include "pc/pc.hpp"
#include "services/screen.hpp"

namespace halcyone {

enum class OffsetRule : std::uint8_t { drop, drift, swirl };

inline constexpr std::size_t kMaxTunnelSquares = 21;

struct TunnelSet {
  std::uint8_t square_count = 0;
  // Corners A, B, C, D of each square around the view axis; depths change as the run goes.
  std::array<Quad, kMaxTunnelSquares> squares{};
  // Per vertex the screen offset (px, py) from the centre and the current depth.
  std::array<Quad, kMaxTunnelSquares> projected{};
  std::int16_t depth_shift = 0;
  std::int16_t depth_step = 0;
  OffsetRule offset_rule = OffsetRule::drop;
  std::int16_t offset_step = 2;
  std::uint8_t end_order = 0;
  std::uint16_t rotation_angle = 0;
  std::uint16_t offset_angle = 0;
  Palette current_palette{};
  Palette target_palette{};
  std::uint8_t colour = 0;
  std::uint16_t frame_paragraphs = 0;  // the frame buffer's allocation
};

// The three runs' sets, ending at orders 44, 46 and 48.
std::array<TunnelSet, 3> make_tunnel_sets();

// Screen rows 0..199, each (left, right); left 0 means no span.
struct Span {
  std::uint16_t left = 0;
  std::uint16_t right = 0;
};
using SpanTable = std::array<Span, 200>;

void clear_spans(SpanTable& spans);
// Rasterises the edge between two points given as offsets from the screen centre; x is held to
// 1..318 and rows outside 0..198 are dropped.
void record_edge(SpanTable& spans, std::int16_t x0, std::int16_t y0, std::int16_t x1,
                 std::int16_t y1);
// Paints columns left .. right - 1 of every row that has a span.
void fill_spans(const SpanTable& spans, std::span<std::uint8_t> frame, std::uint8_t colour);

// The projected offset of one coordinate at depth z: half of -450 * r / (z + 225), the division
// truncating and the halving rounding down.
std::int16_t tunnel_project(std::int16_t r, std::int16_t z);

// One frame of the tunnel into `frame`: rotate, move and project every vertex, paint the squares
// nearest first, reset the depths when the first square has come through, black out the last.
void draw_square_tunnel(TunnelSet& set, std::span<std::uint8_t> frame);

// `stream` is not read: the tunnel's data is built in.
void run_square_tunnel(pc::Pc& pc, std::uint16_t stream, TunnelSet& set);

}  // namespace halcyone
