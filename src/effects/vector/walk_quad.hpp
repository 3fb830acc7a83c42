#pragma once
// The edge walk that covers a transformed quad with samples. One routine serves every vector
// effect: what differs between them (the edge form, how many column steps, the accumulators' start
// value, which of them each row resets, the bilinear cross terms, and what the third channel
// carries) is passed in as WalkParams; the plot rule is the caller's.
#include <cstdint>

#include "effects/vector/object_core.hpp"

namespace halcyone {

enum class ThirdChannel : std::uint8_t {
  // The depth, starting at A.z and stepped like x and y.
  depth,
  // A texel offset: whole units along a row move it one texel, whole units along the column move
  // it one texture row (texel_pitch) each.
  texel_grid,
  // A texel offset and a row depth: whole units along a row move it one texel; a column step with
  // any whole units moves it one texture row and the row depth 10 nearer, once.
  card_texel,
  // The depth as in `depth`, plus a texture offset in 8.8 fixed point: the row steps it by
  // 25,600 / row count, the column by 25,600 / column count, texel_pitch per whole column unit.
  depth_texture,
};

// Which accumulators a row starts afresh at the start value; the others go on from the column
// walk's values.
struct RowReset {
  bool x = true;
  bool y = true;
  bool third = false;    // depth, or the texel accumulator
  bool texture = false;  // the 8.8 texture accumulator of depth_texture
};

struct WalkParams {
  EdgeForm edges = EdgeForm::depth;
  std::uint16_t column_texels = 0;  // textured form: texels along A->D
  std::uint16_t row_texels = 0;     // textured form: texels along A->B
  bool row_beyond_d = false;        // one more column step than the column edge's count
  std::int16_t accumulator_start = 0;
  RowReset row_reset{};
  bool cross_terms = false;
  ThirdChannel third = ThirdChannel::depth;
  std::uint16_t texel_start = 0;
  std::uint16_t texel_pitch = 0;
};

// What the plot rule receives for each sample.
struct WalkPoint {
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::int16_t z = 0;       // depth (depth, depth_texture) or row depth (card_texel)
  std::uint16_t texel = 0;  // texel offset (all but depth)
};

namespace walk_detail {

// Rows up to this many samples are stepped from a table (walk).
inline constexpr std::size_t kTabledRow = 1024;

struct State {
  WalkPoint point;
  std::int16_t acc_x = 0;
  std::int16_t acc_y = 0;
  std::int16_t acc_third = 0;
  std::int16_t acc_texture = 0;
};

// One step along a row: the third channel, the texture channel (depth_texture), and both.
template <ThirdChannel Kind>
void step_third(State& s, const EdgeWalk& row) {
  if constexpr (Kind == ThirdChannel::depth || Kind == ThirdChannel::depth_texture) {
    carry_fraction(s.acc_third, row.step_extra, s.point.z);
  } else {
    s.point.texel =
        static_cast<std::uint16_t>(s.point.texel + carry_whole(s.acc_third, row.step_extra));
  }
}
inline void step_texture(State& s, std::int16_t row_texture_step) {
  s.point.texel =
      static_cast<std::uint16_t>(s.point.texel + carry_whole8(s.acc_texture, row_texture_step));
}
template <ThirdChannel Kind>
void step_along_row(State& s, const EdgeWalk& row, std::int16_t row_texture_step) {
  carry_fraction(s.acc_y, row.step_y, s.point.y);
  carry_fraction(s.acc_x, row.step_x, s.point.x);
  step_third<Kind>(s, row);
  if constexpr (Kind == ThirdChannel::depth_texture) step_texture(s, row_texture_step);
}

// Bilinear correction of the row steps from one row to the next: ((C - B) - (D - A)) * 1024,
// divided by the column count and then by the row count, both truncating toward zero.
inline std::int16_t cross_term(std::int16_t a, std::int16_t b, std::int16_t c, std::int16_t d,
                               std::int32_t column_count, std::int32_t row_count) {
  const std::int16_t bend = wrap16(wrap16(c - b) - wrap16(d - a));
  return wrap16(std::int32_t{bend} * 1024 / column_count / row_count);
}

template <ThirdChannel Kind, class Plot>
void walk(const Quad& quad, const WalkParams& params, Plot& plot) {
  const EdgeWalk column = edge_setup(quad.a(), quad.d(), params.edges, params.column_texels);
  EdgeWalk row = edge_setup(quad.a(), quad.b(), params.edges, params.row_texels);

  std::int16_t kx = 0, ky = 0;
  if (params.cross_terms) {
    kx = cross_term(quad.a().x, quad.b().x, quad.c().x, quad.d().x, column.count, row.count);
    ky = cross_term(quad.a().y, quad.b().y, quad.c().y, quad.d().y, column.count, row.count);
  }
  // Only the lit cube's texture uses these: 100 texels spread over each edge in 8.8.
  const std::int16_t row_texture_step = wrap16(25'600 / row.count);
  const std::int16_t column_texture_step = wrap16(25'600 / column.count);

  const std::int16_t start = params.accumulator_start;
  State s;
  s.point.x = quad.a().x;
  s.point.y = quad.a().y;
  s.point.z = Kind == ThirdChannel::texel_grid ? 0 : quad.a().z;
  s.point.texel = Kind == ThirdChannel::depth ? 0 : params.texel_start;
  s.acc_x = s.acc_y = s.acc_third = s.acc_texture = start;

  // When every row starts its x and y afresh and keeps the same steps, the rows differ only in
  // where they start: the carries along one row, worked out once, serve them all (and so for the
  // other channels that start afresh).
  constexpr bool kThirdIsDepth = Kind == ThirdChannel::depth || Kind == ThirdChannel::depth_texture;
  struct Offsets {
    std::int16_t x, y, third, texture;
  };
  std::array<Offsets, kTabledRow> offsets;
  const bool same_rows = params.row_reset.x && params.row_reset.y && !params.cross_terms &&
                         row.count <= static_cast<std::int32_t>(kTabledRow);
  if (same_rows) {
    State t;
    t.acc_x = t.acc_y = t.acc_third = t.acc_texture = start;
    for (std::int32_t j = 0; j < row.count; ++j) {
      offsets[static_cast<std::size_t>(j)] = {t.point.x, t.point.y,
                                              kThirdIsDepth ? t.point.z
                                                            : static_cast<std::int16_t>(t.point.texel),
                                              static_cast<std::int16_t>(t.point.texel)};
      step_along_row<Kind>(t, row, row_texture_step);
    }
  }

  const std::int32_t outer = column.count + (params.row_beyond_d ? 1 : 0);
  for (std::int32_t i = 0; i < outer; ++i) {
    const State saved = s;
    if (params.row_reset.x) s.acc_x = start;
    if (params.row_reset.y) s.acc_y = start;
    if (params.row_reset.third) s.acc_third = start;
    if (params.row_reset.texture) s.acc_texture = start;
    if (same_rows) {
      // The channels that start afresh take their offsets from the table; the others step on.
      const WalkPoint base = s.point;
      for (std::int32_t j = 0; j < row.count; ++j) {
        WalkPoint p = s.point;
        const Offsets& o = offsets[static_cast<std::size_t>(j)];
        p.x = wrap16(base.x + o.x);
        p.y = wrap16(base.y + o.y);
        if (params.row_reset.third) {
          if constexpr (kThirdIsDepth) {
            p.z = wrap16(base.z + o.third);
          } else {
            p.texel = static_cast<std::uint16_t>(base.texel + o.third);
          }
        }
        if constexpr (Kind == ThirdChannel::depth_texture) {
          if (params.row_reset.texture) p.texel = static_cast<std::uint16_t>(base.texel + o.texture);
        }
        plot(p);
        if (!params.row_reset.third) step_third<Kind>(s, row);
        if constexpr (Kind == ThirdChannel::depth_texture) {
          if (!params.row_reset.texture) step_texture(s, row_texture_step);
        }
      }
    } else {
      for (std::int32_t j = 0; j < row.count; ++j) {
        plot(s.point);
        step_along_row<Kind>(s, row, row_texture_step);
      }
    }
    s = saved;
    if (params.cross_terms) {
      row.step_x = wrap16(row.step_x + kx);
      row.step_y = wrap16(row.step_y + ky);
    }
    carry_fraction(s.acc_y, column.step_y, s.point.y);
    carry_fraction(s.acc_x, column.step_x, s.point.x);
    if constexpr (Kind == ThirdChannel::depth || Kind == ThirdChannel::depth_texture) {
      carry_fraction(s.acc_third, column.step_extra, s.point.z);
    } else if constexpr (Kind == ThirdChannel::texel_grid) {
      const std::int16_t rows = carry_whole(s.acc_third, column.step_extra);
      s.point.texel = static_cast<std::uint16_t>(s.point.texel + rows * params.texel_pitch);
    } else {
      if (carry_whole(s.acc_third, column.step_extra) != 0) {
        s.point.texel = static_cast<std::uint16_t>(s.point.texel + params.texel_pitch);
        s.point.z = wrap16(s.point.z - 10);
      }
    }
    if constexpr (Kind == ThirdChannel::depth_texture) {
      const std::int16_t rows = carry_whole8(s.acc_texture, column_texture_step);
      s.point.texel = static_cast<std::uint16_t>(s.point.texel + rows * params.texel_pitch);
    }
  }
}

}  // namespace walk_detail

// Covers one quad: the column walk A->D, and from each of its points a row walk parallel to A->B;
// `plot(const WalkPoint&)` is called at every sample, and decides whether and how to draw it.
template <class Plot>
void walk_quad(const Quad& quad, const WalkParams& params, Plot&& plot) {
  switch (params.third) {
    case ThirdChannel::depth:
      walk_detail::walk<ThirdChannel::depth>(quad, params, plot);
      break;
    case ThirdChannel::texel_grid:
      walk_detail::walk<ThirdChannel::texel_grid>(quad, params, plot);
      break;
    case ThirdChannel::card_texel:
      walk_detail::walk<ThirdChannel::card_texel>(quad, params, plot);
      break;
    case ThirdChannel::depth_texture:
      walk_detail::walk<ThirdChannel::depth_texture>(quad, params, plot);
      break;
  }
}

}  // namespace halcyone
