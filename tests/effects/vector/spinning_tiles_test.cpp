// GCC 12 at -O3 loses track of the sizes in the standard library's inlined code for appending small
// vectors and warns of accesses that cannot happen; only this file is spared the warning.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "effects/vector/effect_machine.hpp"
#include "effects/vector/run_spinning_tiles.hpp"
#include "effects/vector/walk_quad.hpp"

namespace halcyone {
namespace {

using testing::EffectMachine;
using testing::StreamFile;

constexpr std::uint32_t kShare = 10'773;

std::vector<std::uint8_t> texture() { return testing::pattern(kTileTextureBytes, 5); }

std::vector<std::uint8_t> tiles_stream(const std::vector<std::uint8_t>& palette) {
  std::vector<std::uint8_t> bytes = {100, 0, 100, 0, 136};
  testing::append(bytes, palette);
  testing::append(bytes, texture());
  testing::append(bytes, std::vector<std::uint8_t>(16, 0xEE));  // the next effect's data
  return bytes;
}

TEST(SpinningTiles, SquareAtSize100) {
  const auto s = tile_square(100, 0);
  EXPECT_EQ(s[0], (Vertex{110, 50, 0}));
  EXPECT_EQ(s[1], (Vertex{209, 50, 0}));
  EXPECT_EQ(s[2], (Vertex{209, 149, 0}));
  EXPECT_EQ(s[3], (Vertex{110, 149, 0}));
}

TEST(SpinningTiles, CopySetsBySize) {
  struct Case {
    std::int16_t size;
    std::size_t count;
    bool corners;  // the (+-2, +-2) copies
    bool ring;     // (+-2, j) and (i, +-2) for |i|, |j| <= 1
  };
  const Case cases[] = {{140, 9, false, false}, {121, 9, false, false}, {120, 21, false, true},
                        {88, 21, false, true},  {87, 25, true, true},   {80, 25, true, true}};
  for (const Case& c : cases) {
    const auto copies = tile_copies(c.size);
    std::set<std::pair<int, int>> set;
    for (const TileCopy& k : copies) set.insert({k.i, k.j});
    EXPECT_EQ(copies.size(), c.count) << c.size;
    EXPECT_EQ(set.size(), c.count) << c.size;
    EXPECT_EQ(set.count({2, 2}) + set.count({-2, -2}) == 2, c.corners) << c.size;
    EXPECT_EQ(set.count({2, -1}) + set.count({0, -2}) == 2, c.ring) << c.size;
  }
}

TEST(SpinningTiles, SizeBreathesAndAngleTurnsBack) {
  TileMotion m;
  std::vector<int> sizes, angles;
  for (int i = 0; i < 90; ++i) {
    sizes.push_back(m.size);
    angles.push_back(m.angle);
    m.advance();
  }
  EXPECT_EQ(angles[1], 356);
  EXPECT_EQ(angles[2], 352);
  EXPECT_EQ(m.angle, 0);
  // 100 down to 80, then up: 80 is followed by 81, and 140 by 139.
  EXPECT_EQ(sizes[20], 80);
  EXPECT_EQ(sizes[21], 81);
  EXPECT_EQ(sizes[80], 140);
  EXPECT_EQ(sizes[81], 139);
  for (int i = 1; i < 90; ++i) EXPECT_EQ(std::abs(sizes[i] - sizes[i - 1]), 1);
}

TEST(SpinningTiles, TexelsGoToEveryCopyAndRow200) {
  // One spare row past the canvas shows that nothing below row 200 is written.
  std::vector<std::uint8_t> canvas((kTileCanvasRows + 1) * kTileCanvasPitch, 0);
  const auto tex = texture();
  draw_tiles(canvas, tex, tile_square(100, 0), 100);
  const auto at = [&](int screen_x, int row) {
    return canvas[row * kTileCanvasPitch + screen_x + 96];
  };
  // Copies overlap by one pixel (U = (99, 0), V = (0, 99)) and each sample is two pixels wide,
  // so the seams hold the neighbouring copy's last texel; the rest is the texture itself.
  for (int y = 1; y < 99; ++y) {
    for (int x = 2; x < 99; ++x) {
      ASSERT_EQ(at(110 + x, 50 + y), tex[y * 100 + x]) << x << "," << y;
      ASSERT_EQ(at(209 + x, 50 + y), tex[y * 100 + x]) << "copy (1, 0) " << x << "," << y;
      ASSERT_EQ(at(110 - 198 + x, 50 + y), tex[y * 100 + x]) << "copy (-2, 0) in the margin";
    }
  }
  EXPECT_EQ(at(209, 80), tex[30 * 100 + 99]);  // the later sample wins the shared column
  // Copy (0, 1) reaches row 200, which is written though never shown; row 201 never is.
  EXPECT_EQ(at(110 + 50, 200), tex[51 * 100 + 50]);
  EXPECT_TRUE(std::all_of(canvas.begin() + kTileCanvasBytes, canvas.end(),
                          [](std::uint8_t v) { return v == 0; }));
}

TEST(SpinningTiles, TurnedGridStaysInsideTheCanvas) {
  // At every angle of a small square the 25 copies reach far past the screen's sides; what
  // lies beyond the canvas rows is dropped, never written elsewhere.
  std::vector<std::uint8_t> canvas(kTileCanvasBytes + 64, 0);
  const auto tex = texture();
  for (std::uint16_t angle = 0; angle < 360; angle += 4) {
    draw_tiles(std::span<std::uint8_t>(canvas).first(kTileCanvasBytes), tex, tile_square(80, angle),
               80);
  }
  EXPECT_TRUE(std::all_of(canvas.begin() + kTileCanvasBytes, canvas.end(),
                          [](std::uint8_t v) { return v == 0; }));
}

// The tiles as they were first written: sample after sample, each at every copy, every byte
// checked against the canvas.
void reference_tiles(std::span<std::uint8_t> canvas, std::span<const std::uint8_t> tex,
                     const std::array<Vertex, 4>& square, std::int16_t size) {
  const int ux = square[1].x - square[0].x, uy = square[1].y - square[0].y;
  const int vx = square[3].x - square[0].x, vy = square[3].y - square[0].y;
  const auto copies = tile_copies(size);
  const auto rows = static_cast<int>(std::min<std::size_t>(201, canvas.size() / 512));
  const WalkParams walk{.edges = EdgeForm::flat,
                        .accumulator_start = 0,
                        .row_reset = {.x = true, .y = true, .third = true},
                        .third = ThirdChannel::texel_grid,
                        .texel_pitch = 100};
  walk_quad(Quad{{square[0], square[1], square[2], square[3]}}, walk, [&](const WalkPoint& p) {
    if (p.texel >= tex.size()) return;
    for (const TileCopy& c : copies) {
      const int y = p.y + c.i * uy + c.j * vy;
      const int column = p.x + c.i * ux + c.j * vx + 96;
      for (const int x : {column, column + 1}) {
        if (y >= 0 && y < rows && x >= 0 && x < 512) canvas[y * 512 + x] = tex[p.texel];
      }
    }
  });
}

// Many frames onto one canvas that is never cleared, as the effect draws them: the same bytes as
// sample by sample, with the seams where copies overlap, copies cut by the canvas's edges, a
// canvas shorter than its rows, and a square too large for the stamp's sample numbers.
TEST(SpinningTiles, SameCanvasAsSampleBySample) {
  const auto tex = texture();
  struct Case {
    std::size_t canvas_rows;
    std::int16_t size;
    int frames;
  };
  for (const Case c : {Case{201, 100, 200}, Case{150, 85, 40}, Case{201, 400, 2}}) {
    std::vector<std::uint8_t> fast(c.canvas_rows * kTileCanvasPitch, 0), slow(fast);
    TileScratch scratch;
    TileMotion motion;
    motion.size = c.size;
    for (int frame = 0; frame < c.frames; ++frame) {
      const auto square = tile_square(motion.size, motion.angle);
      draw_tiles(fast, tex, square, motion.size, scratch);
      reference_tiles(slow, tex, square, motion.size);
      ASSERT_EQ(fast, slow) << "size " << motion.size << " angle " << motion.angle;
      if (c.size <= 140) motion.advance();
      else motion.angle = static_cast<std::uint16_t>(motion.angle + 45);
    }
  }
}

TEST(SpinningTiles, OneFrameWhenTheMusicIsAlreadyThere) {
  EffectMachine m;
  auto palette = testing::pattern(768, 9);
  for (auto& v : palette) v &= 63;
  StreamFile stream(m.pc, tiles_stream(palette));
  m.script_order(7);
  run_spinning_tiles(m.pc, stream.handle());
  EXPECT_EQ(stream.position(), kShare);
  EXPECT_TRUE(m.all_blocks_freed());

  std::vector<std::uint8_t> canvas(kTileCanvasBytes, 0);
  draw_tiles(canvas, texture(), tile_square(100, 0), 100);
  const auto screen = m.screen();
  for (int row = 0; row < 200; ++row) {
    ASSERT_TRUE(std::equal(screen.begin() + row * 320, screen.begin() + row * 320 + 320,
                           canvas.begin() + row * kTileCanvasPitch + 96))
        << "row " << row;
  }
  // The fade ends on the stream's palette raised by 2 up to 62 or 63.
  const auto dac = m.dac();
  for (std::size_t i = 0; i < 768; ++i) {
    int v = palette[i];
    while (v < 62) v += 2;
    ASSERT_EQ(dac[i], v) << i;
  }
}

}  // namespace
}  // namespace halcyone
