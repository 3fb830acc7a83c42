#include <gtest/gtest.h>

#include <algorithm>

#include "effects/landscape/run_square_tunnel.hpp"
#include "effects/vector/effect_machine.hpp"

namespace halcyone {
namespace {

using testing::EffectMachine;
using testing::StreamFile;

std::vector<std::uint8_t> painted(const SpanTable& spans) {
  std::vector<std::uint8_t> frame(kFrameBytes, 0);
  fill_spans(spans, frame, 7);
  return frame;
}

TEST(SquareTunnel, ProjectionRounding) {
  // q = -450 * 3 / 40 = -33 (toward zero), halved toward minus infinity: -17.
  EXPECT_EQ(tunnel_project(3, 40 - 225), -17);
  EXPECT_EQ(tunnel_project(-3, 40 - 225), 16);
  EXPECT_EQ(tunnel_project(40, -220), -1800);  // the nearest a vertex gets: divisor 5
}

TEST(SquareTunnel, SpansNeedTwoPointsAndStayInside) {
  SpanTable spans{};
  // A steep edge puts one point in each row: nothing is painted.
  record_edge(spans, -10, -20, -12, 20);
  auto frame = painted(spans);
  EXPECT_EQ(std::count(frame.begin(), frame.end(), 7), 0);
  // A second edge closes the rows; the right end column itself is not painted.
  record_edge(spans, 10, -20, 10, 20);
  frame = painted(spans);
  EXPECT_EQ(frame[100 * 320 + 169], 7);
  EXPECT_EQ(frame[100 * 320 + 170], 0);
  EXPECT_EQ(frame[80 * 320 + 150], 7);  // left end at the start's x
  EXPECT_EQ(frame[80 * 320 + 149], 0);
  // A horizontal edge gives its row a span; one with both ends at the same column paints nothing.
  SpanTable flat{};
  record_edge(flat, -5, 0, 5, 0);
  record_edge(flat, 20, 30, 20, 30);
  record_edge(flat, 20, 30, 20, 30);
  frame = painted(flat);
  EXPECT_EQ(std::count(frame.begin(), frame.end(), 7), 10);

  // Edges far outside the screen are held to columns 1..318 and rows 0..198.
  SpanTable huge{};
  for (const auto& [x0, y0, x1, y1] :
       {std::array<int, 4>{-300, -150, 300, -150}, std::array<int, 4>{300, -150, 300, 150},
        std::array<int, 4>{300, 150, -300, 150}, std::array<int, 4>{-300, 150, -300, -150}}) {
    record_edge(huge, static_cast<std::int16_t>(x0), static_cast<std::int16_t>(y0),
                static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1));
  }
  frame = painted(huge);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const bool inside = y <= 198 && x >= 1 && x <= 317;
      ASSERT_EQ(frame[y * 320 + x], inside ? 7 : 0) << x << "," << y;
    }
  }
}

TEST(SquareTunnel, SetsAsBuiltIn) {
  const auto sets = make_tunnel_sets();
  EXPECT_EQ(sets[0].square_count, 21);
  EXPECT_EQ(sets[1].square_count, 17);
  EXPECT_EQ(sets[0].squares[20].a(), (Vertex{-40, 40, 800}));
  EXPECT_EQ(sets[1].squares[9].c(), (Vertex{40, -40, 360}));
  EXPECT_EQ(sets[1].squares[15].a().z, 840);
  EXPECT_EQ(sets[2].squares[16].b(), (Vertex{30, 30, 920}));
  EXPECT_EQ(sets[0].end_order, 44);
  EXPECT_EQ(sets[1].end_order, 46);
  EXPECT_EQ(sets[2].end_order, 48);
  for (const TunnelSet& s : sets) {
    for (int e = 0; e < 256; ++e) {
      const int expected = (e % 2 == 1 && e <= 39) ? 63 : 0;
      ASSERT_EQ(s.target_palette[e * 3], expected) << e;
      ASSERT_EQ(s.target_palette[e * 3 + 2], expected) << e;
    }
    EXPECT_TRUE(std::all_of(s.current_palette.begin(), s.current_palette.end(),
                            [](std::uint8_t v) { return v == 63; }));
  }
}

TEST(SquareTunnel, DepthResetAfterTheFrameAtMinus220) {
  struct Case {
    std::size_t set;
    int shift, frames_to_reset;
  };
  for (const Case c : {Case{0, 0, 110}, Case{1, -140, 20}, Case{2, -140, 20}}) {
    auto sets = make_tunnel_sets();
    TunnelSet& set = sets[c.set];
    for (std::size_t k = 0; k < set.square_count; ++k)
      for (Vertex& v : set.squares[k].corner) v.z = wrap16(v.z + c.shift);
    std::vector<std::uint8_t> frame(kFrameBytes, 0);
    for (int f = 1; f < c.frames_to_reset; ++f) draw_square_tunnel(set, frame);
    EXPECT_EQ(set.squares[0].a().z, -220 + set.depth_step);
    draw_square_tunnel(set, frame);
    EXPECT_EQ(set.projected[0].a().z, -220) << "drawn at -220";
    EXPECT_EQ(set.squares[0].a().z, -140) << "then moved back by 80";
    EXPECT_EQ(set.squares[1].a().z, -100);
  }
}

TEST(SquareTunnel, FirstFramePlacesTheNearestSquare) {
  // The nearest square projects to +-40 (set 1, depth -2) or +-111 (sets 2 and 3, depth -144).
  // drop shifts it down by n = 21; drift by (0 + 2, 50 + 2); swirl by (0 + 2, 34 + 2). A row
  // that only it covers is white (colour 1) from its left edge up to, not including, its right.
  struct Case {
    std::size_t set;
    int row, left, right;
  };
  for (const Case c : {Case{0, 83, 120, 200}, Case{1, 60, 51, 273}, Case{2, 40, 51, 273}}) {
    auto sets = make_tunnel_sets();
    TunnelSet& set = sets[c.set];
    for (std::size_t k = 0; k < set.square_count; ++k)
      for (Vertex& v : set.squares[k].corner) v.z = wrap16(v.z + set.depth_shift);
    std::vector<std::uint8_t> frame(kFrameBytes, 0);
    draw_square_tunnel(set, frame);
    const auto row = frame.begin() + c.row * 320;
    EXPECT_EQ(row[c.left - 1], 0) << c.set;
    EXPECT_EQ(row[c.right], 0) << c.set;
    EXPECT_TRUE(std::all_of(row + c.left, row + c.right, [](std::uint8_t v) { return v == 1; }))
        << c.set;
  }
}

TEST(SquareTunnel, OffsetAnglesWrap) {
  struct Case {
    std::size_t set;
    std::uint16_t from, to;
  };
  // drift steps 10 a frame; swirl 1 a square, 17 a frame.
  for (const Case c : {Case{1, 350, 0}, Case{1, 340, 350}, Case{2, 343, 0}, Case{2, 342, 359}}) {
    auto sets = make_tunnel_sets();
    sets[c.set].offset_angle = c.from;
    std::vector<std::uint8_t> frame(kFrameBytes, 0);
    draw_square_tunnel(sets[c.set], frame);
    EXPECT_EQ(sets[c.set].offset_angle, c.to) << c.set << " from " << c.from;
  }
}

TEST(SquareTunnel, OneFrameWhenTheMusicIsAlreadyThere) {
  for (std::size_t which = 0; which < 3; ++which) {
    EffectMachine m;
    StreamFile stream(m.pc, std::vector<std::uint8_t>(16, 0xEE));
    auto sets = make_tunnel_sets();
    TunnelSet& set = sets[which];
    m.script_order(set.end_order);
    run_square_tunnel(m.pc, stream.handle(), set);
    EXPECT_EQ(stream.position(), 0u);
    EXPECT_TRUE(m.all_blocks_freed());
    EXPECT_EQ(set.rotation_angle, 3);
    EXPECT_EQ(set.current_palette[0], 62);  // one step of the fade in
    EXPECT_EQ(set.current_palette[3], 63);
    const auto dac = m.dac();
    EXPECT_TRUE(std::all_of(dac.begin(), dac.end(), [](std::uint8_t v) { return v == 63; }));

    // The screen keeps the frame: nearest square white (colour 1) at the edge, the hole black.
    const auto screen = m.screen();
    auto fresh = make_tunnel_sets();
    TunnelSet& replay = fresh[which];
    for (std::size_t k = 0; k < replay.square_count; ++k)
      for (Vertex& v : replay.squares[k].corner) v.z = wrap16(v.z + replay.depth_shift);
    std::vector<std::uint8_t> frame(kFrameBytes, 0);
    draw_square_tunnel(replay, frame);
    EXPECT_TRUE(screen == frame) << "set " << which;
    EXPECT_EQ(std::count(screen.begin(), screen.end(), which == 0 ? 22 : 18) > 0, true);
    for (int y = 0; y < 200; ++y) {
      EXPECT_EQ(screen[y * 320], 0);
      EXPECT_EQ(screen[y * 320 + 318], 0);
      EXPECT_EQ(screen[y * 320 + 319], 0);
    }
    EXPECT_TRUE(std::all_of(screen.begin() + 199 * 320, screen.end(),
                            [](std::uint8_t v) { return v == 0; }));
  }
}

}  // namespace
}  // namespace halcyone
