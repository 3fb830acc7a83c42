/*
 * Tests a textured cube brightened by a moving light, first in pieces and then as a whole effect
 * on a simulated machine. The pieces fix how distance becomes colour, where a point may be
 * plotted, how the light path repeats and how the angles advance. The whole run puts texture
 * frames into extended memory, supplies the path as a stream and stores each full screen as
 * machine time passes. Those screens are then held against the colour rule, and the memory must
 * have been released.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "effects/vector/run_lit_cube.hpp"
#include "services/conventional.hpp"
#include "services/machine.hpp"
#include "services/screen.hpp"
#include "services/xms_store.hpp"

namespace halcyone {
namespace {

struct BankCase {
  std::uint8_t texel;
  std::int32_t distance;
  std::uint8_t colour;
};

// Distance 0 adds seven banks of 32, and each full 16 of distance takes one away: at 16 the result
// is 5 + 6 * 32 = 197. The number of banks does not go below zero. The sum is kept to a byte, so
// 40 + 224 = 264 comes out as 8.
TEST(LightTexel, MovesTheTexelUpByBanksOfTheDistance) {
  for (const BankCase c : {BankCase{5, 0, 229}, BankCase{5, 15, 229}, BankCase{5, 16, 197},
                           BankCase{5, 127, 5}, BankCase{5, 128, 5}, BankCase{5, 900, 5},
                           BankCase{40, 0, 8}}) {
    EXPECT_EQ(light_texel(c.texel, c.distance), c.colour)
        << int{c.texel} << " at distance " << c.distance;
  }
}

// The light is too far away to add a bank, so the texture's 9 arrives unchanged. At x = 4 not even
// the right-hand pixel, column 5, may be drawn.
TEST(PlotLitPoint, DrawsTwoPixelsFromColumn5On) {
  const std::vector<std::uint8_t> texture(kCubeTextureBytes, 9);
  const Vertex far_light{1'000, 1'000, 1'000};
  for (const std::int16_t x : {4, 5}) {
    std::vector<std::uint8_t> frame(kFrameBytes, 0);
    plot_lit_point(frame, texture, WalkPoint{.x = x, .y = 50, .z = 100, .texel = 1'234},
                   far_light);
    std::vector<std::uint8_t> expected(kFrameBytes, 0);
    if (x == 5) expected[50 * 320 + 5] = expected[50 * 320 + 6] = 9;
    EXPECT_EQ(frame, expected) << "x = " << x;
  }
}

TEST(NextLight, CyclesThrough151EntriesWithZRaisedBy30) {
  LightPath path{};
  for (std::uint32_t i = 0; i < kLightPathEntries; ++i) {
    const std::uint32_t words[3] = {i, 1'000 + i, 65'535 - i};  // z: -1 - i as a signed word
    for (std::uint32_t k = 0; k < 3; ++k) {
      path[i * 6 + k * 2] = static_cast<std::uint8_t>(words[k]);
      path[i * 6 + k * 2 + 1] = static_cast<std::uint8_t>(words[k] >> 8);
    }
  }
  std::uint16_t index = 0;
  for (std::int16_t i = 0; i < 151; ++i) {
    const Vertex light = next_light(path, index);
    ASSERT_EQ(light, (Vertex{i, static_cast<std::int16_t>(1'000 + i),
                             static_cast<std::int16_t>(-1 - i + 30)}));
  }
  // The index is left at the end of the table after the last entry; the return to 0 happens inside
  // the next call.
  EXPECT_EQ(index, kLightPathBytes);
  EXPECT_EQ(next_light(path, index), (Vertex{0, 1'000, 29})) << "entry 150 is followed by 0";
  EXPECT_EQ(index, 6);
}

TEST(LitCubeAngles, StepBy432AndWrapAt360) {
  Angles a;
  std::vector<std::uint16_t> xs;
  // The angles repeat after 90, 120 and 180 steps, so 360 is the first count at which all three
  // are 0 together.
  for (int i = 0; i < 360; ++i) {
    advance_lit_cube_angles(a);
    xs.push_back(a.x);
  }
  EXPECT_EQ(xs[88], 356);
  EXPECT_EQ(xs[89], 0);
  EXPECT_EQ(a.x, 0);
  EXPECT_EQ(a.y, 0);
  EXPECT_EQ(a.z, 0);
  advance_lit_cube_angles(a);
  EXPECT_EQ(a.x, 4);
  EXPECT_EQ(a.y, 3);
  EXPECT_EQ(a.z, 2);
}

// --- The whole effect on a machine -------------------------------------------------------------

// Entry 0 puts the light on the front face's centre (z 70 + 30 = 100); the rest lie far away.
std::vector<std::uint8_t> fixture_path() {
  std::vector<std::uint8_t> s;
  const auto word = [&](std::int16_t v) {
    s.push_back(static_cast<std::uint8_t>(v));
    s.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
  };
  word(160), word(100), word(70);
  for (std::uint32_t i = 1; i < kLightPathEntries; ++i) word(2'000), word(2'000), word(2'000);
  return s;
}

struct RunCase {
  const char* name;
  std::uint8_t start_order;
  std::size_t frames;  // shown before the order reaches 32
};

class LitCube : public ::testing::TestWithParam<RunCase> {};

TEST_P(LitCube, TexturesWithTheRecordedFramesUntilOrder32) {
  const RunCase c = GetParam();
  testing::Machine m;
  testing::StreamFile stream(m.pc, fixture_path());
  Palette palette{};
  // Values run from 1 to 63, so the all-zero palette at the end can come only from the effect.
  for (std::size_t i = 0; i < palette.size(); ++i) {
    palette[i] = static_cast<std::uint8_t>(i % 63 + 1);
  }
  set_palette(m.pc, palette);
  // Recorded frame n is all colour n + 1.
  const std::uint16_t recorded = xms_alloc(m.pc, 196);
  {
    // DOS memory is handed out in 16-byte paragraphs, hence the division. The inner braces free
    // this block before the DOS blocks are counted.
    DosBlock staging(m.pc, kCubeTextureBytes / 16);
    for (std::uint32_t n = 0; n < kCubeRecordedFrames; ++n) {
      // Colours 1 to 20 are neither 0 nor above 31, so they can still be told apart after banks of
      // 32 are added.
      std::ranges::fill(staging.bytes(), static_cast<std::uint8_t>(n + 1));
      xms_store(m.pc, recorded, n * kCubeTextureBytes, staging.far(), kCubeTextureBytes);
    }
  }
  const std::size_t dos_blocks = m.pc.dos_memory().blocks_in_use();
  m.pc.music_position().order.store(c.start_order);

  std::vector<std::vector<std::uint8_t>> shown;
  std::vector<std::array<std::uint8_t, 768>> dac_at_show;
  pc::Nanos last = m.pc.now();
  // A whole-screen copy is recognised by its cost in machine time. `last` must move on before the
  // early return, or the differences would pile up and later copies would be missed.
  m.host.time_hook = [&](pc::Nanos now) {
    const pc::Nanos spent = now - last;
    last = now;
    if (spent != pc::video_write_cost(kFrameBytes)) return;  // only whole screens
    const auto& vram = m.pc.vga().video_memory();
    shown.emplace_back(vram.begin(), vram.end());
    dac_at_show.push_back(m.pc.vga().dac());
    // Raising the order here ends the loop. The final clear costs as much as a frame, so it is
    // stored too, as one screen more.
    if (shown.size() == c.frames) m.pc.music_position().order.store(32);
  };

  run_lit_cube(m.pc, stream.handle(), recorded);

  EXPECT_EQ(stream.position(), 906u);
  ASSERT_EQ(shown.size(), c.frames + 1) << "the frames and the final clear";
  for (std::size_t k = 0; k < c.frames; ++k) {
    const auto& f = shown[k];
    std::size_t cube = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
      if (f[i] == 0 || f[i] == 255) continue;
      // Takes off the light's banks and leaves the recorded frame's own colour.
      const std::uint8_t texel = f[i] % 32;
      ASSERT_EQ(texel, k % 20 + 1) << "frame " << k << " shows recorded frame " << k % 20;
      ASSERT_GE(i % 320, 5u);
      ++cube;
    }
    EXPECT_GT(cube, 5'000u) << "frame " << k;
    EXPECT_EQ(dac_at_show[k], palette) << "the palette is not touched while the cube turns";
  }
  // Unturned, the front face covers x 122..198 and y 62..137, lit brightest at the light.
  const auto& first = shown[0];
  EXPECT_EQ(first[100 * 320 + 160], 255) << "the light's cross";
  EXPECT_EQ(first[100 * 320 + 162], 1 + 224);
  // Distance is the sum of the differences along the axes: 30 columns and 30 rows make 60, three
  // full 16s, which leaves 7 - 3 = 4 banks, or 128.
  EXPECT_EQ(first[70 * 320 + 130], 1 + 128) << "distance 60: four banks up";
  EXPECT_EQ(first[62 * 320 + 122], 1 + 96) << "distance 76: three banks up";
  EXPECT_EQ(first[137 * 320 + 198], 1 + 96);
  EXPECT_EQ(first[61 * 320 + 160], 0);
  EXPECT_EQ(first[100 * 320 + 199], 0);
  // The bound stops before frame 151, where entry 0 and its light come back.
  for (std::size_t k = 1; k < std::min<std::size_t>(c.frames, 151); ++k) {
    EXPECT_LT(*std::max_element(shown[k].begin(), shown[k].end()), 32) << "no light, frame " << k;
  }
  if (c.frames > 151) {
    EXPECT_EQ(shown[151][100 * 320 + 160], 255) << "the path starts over";
  }

  EXPECT_EQ(shown.back(), std::vector<std::uint8_t>(kFrameBytes, 0));
  EXPECT_EQ(m.pc.vga().dac(), (std::array<std::uint8_t, 768>{})) << "faded to black";
  // The test allocated this handle, but the effect takes it over and frees it.
  EXPECT_EQ(m.pc.xms().blocks_in_use(), 0u) << "the recorded frames are freed";
  EXPECT_EQ(m.pc.dos_memory().blocks_in_use(), dos_blocks);
}

// 152 frames are one more than the 151 path entries, so the last frame uses entry 0 again.
INSTANTIATE_TEST_SUITE_P(Orders, LitCube,
                         ::testing::Values(RunCase{"Order32AtEntryShowsOneFrame", 32, 1},
                                           RunCase{"PathAndFramesWrap", 0, 152}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace halcyone
