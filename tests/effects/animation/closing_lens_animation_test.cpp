/*
 * Checks the closing animation, a looped 160 x 100 picture sequence doubled to full screen with a
 * moving magnifier lens on top. One test follows the lens alone and proves that its outermost ring
 * stays on the screen. The other runs the whole effect for several music positions and memory
 * classes, capturing every full-screen write through the time hook, which also changes the
 * position at a chosen frame. The captured screens are compared with a replay of the same steps,
 * followed by the player calls, the palette and the record block handed over.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "effects/animation/animation_fixture.hpp"
#include "effects/animation/run_closing_lens_animation.hpp"
#include "music/module_player.hpp"
#include "services/frame_stream.hpp"
#include "services/machine.hpp"
#include "services/screen.hpp"
#include "services/music_position.hpp"

namespace halcyone {
namespace {

// Rows of 40 literal pixels and 120 filled, 100 frames.
const testing::SplitAnimation kFixture{160, 100, 40, kClosingAnimationFrames, 11, 5, 3, 253, 5};

TEST(ClosingLens, SwingsWithinTheScreen) {
  MagnifierLens lens;
  int min_x = lens.x, max_x = lens.x, min_y = lens.y, max_y = lens.y;
  for (int i = 0; i < 5'000; ++i) {
    lens_move(lens, kClosingLensLimits);
    min_x = std::min<int>(min_x, lens.x);
    max_x = std::max<int>(max_x, lens.x);
    min_y = std::min<int>(min_y, lens.y);
    max_y = std::max<int>(max_y, lens.y);
  }
  // With these extremes the outermost ring covers at most rows 68 - 40 = 28 to 147 + 40 = 187 and
  // columns 60 - 50 = 10 to 260 + 51 = 311.
  EXPECT_EQ(min_y, 68);
  EXPECT_EQ(max_y, 147);
  EXPECT_EQ(min_x, 60);
  EXPECT_EQ(max_x, 260);
  // Ring 40 reaches 40 rows up and down and 50 columns (plus the doubled pixel) to each side.
  EXPECT_GE(min_y - 40, 0);
  EXPECT_LE(max_y + 40, 199);
  EXPECT_GE(min_x - 50, 0);
  EXPECT_LE(max_x + 51, 319);
}

// One run: the starting position, the change made on the way and the expected result. Frames count
// from 0, and shown leaves out the final cleared screen.
struct Scenario {
  const char* name;
  std::uint16_t memory_class;
  std::uint16_t music_on;
  Position start;
  std::size_t change_after;  // frame after which the position becomes `then`
  Position then;
  std::size_t shown;
  std::vector<std::string> player_calls;
};

class ClosingLensAnimation : public ::testing::TestWithParam<Scenario> {};

TEST_P(ClosingLensAnimation, EndsRecordsAndHandsOver) {
  const Scenario& c = GetParam();
  testing::Machine m;
  const auto bytes = kFixture.stream(kClosingAnimationBytes);
  testing::StreamFile stream(m.pc, bytes);
  music::ModulePlayer player(m.pc);
  const std::size_t dos_blocks = m.pc.dos_memory().blocks_in_use();
  m.pc.music_position().order.store(c.start.order);
  m.pc.music_position().row.store(c.start.row);

  std::vector<std::vector<std::uint8_t>> shown;
  std::vector<std::array<std::uint8_t, 768>> dac_at_show;
  std::vector<std::uint8_t> order_at_show;
  pc::Nanos last = m.pc.now();
  m.host.time_hook = [&](pc::Nanos now) {
    const pc::Nanos spent = now - last;
    last = now;
    if (spent != pc::video_write_cost(kFrameBytes)) return;  // only whole screens
    const auto& vram = m.pc.vga().video_memory();
    shown.emplace_back(vram.begin(), vram.end());
    dac_at_show.push_back(m.pc.vga().dac());
    // Stored before the change below, so the entry for frame change_after still has the starting
    // order.
    order_at_show.push_back(m.pc.music_position().order.load());
    if (shown.size() == c.change_after + 1) {
      m.pc.music_position().order.store(c.then.order);
      m.pc.music_position().row.store(c.then.row);
    }
    // Turns a missed end condition into a failure instead of an endless loop; the longest expected
    // run is 111 frames and the clear.
    if (shown.size() > 1'000) throw pc::HostStop{1, "the effect did not end"};
  };

  std::uint16_t handover = 0;
  run_closing_lens_animation(m.pc, player, stream.handle(), c.memory_class, c.music_on, handover);

  EXPECT_EQ(stream.position(), 1'212'206u);
  ASSERT_EQ(shown.size(), c.shown + 1) << "the frames and the final clear";
  EXPECT_EQ(player.calls(), c.player_calls);
  // In the row 59 cases the order was 51, so this 0 comes from the effect; in the others the test
  // itself had set it.
  EXPECT_EQ(m.pc.music_position().order.load(), 0);

  // Each frame: the animation (only its first frame with the small class) doubled, the lens
  // over it, the lens moved on.
  const bool small = c.memory_class == 2;
  // The replay moves a lens of its own in step with the effect: frame k is drawn with a lens moved
  // k times. Moving before applying would put each expected frame one step ahead.
  MagnifierLens lens;
  RingSave save;
  for (std::size_t k = 0; k < c.shown; ++k) {
    std::vector<std::uint8_t> expected(kFrameBytes);
    double_frame(kFixture.frame(small ? 0 : static_cast<std::uint32_t>(k % 100)), expected);
    lens_apply(expected, lens, save);
    lens_move(lens, kClosingLensLimits);
    ASSERT_EQ(shown[k], expected) << "frame " << k;
  }
  EXPECT_EQ(shown.back(), std::vector<std::uint8_t>(kFrameBytes, 0));

  std::array<std::uint8_t, 768> target{};
  std::copy_n(bytes.begin(), 768, target.begin());
  EXPECT_EQ(*std::min_element(dac_at_show[0].begin(), dac_at_show[0].end()), 63)
      << "the first frame is shown under white";
  if (c.shown > 63) {
    EXPECT_EQ(dac_at_show[63], target) << "63 steps reach the target";
  }
  EXPECT_EQ(m.pc.vga().dac(), target) << "the display keeps the unfaded palette";
  EXPECT_EQ(m.pc.vga().video_memory(), (std::array<std::uint8_t, kFrameBytes>{}));

  ASSERT_NE(handover, 0);
  EXPECT_EQ(m.pc.xms().blocks_in_use(), 1u) << "only the record block is left";
  EXPECT_EQ(m.pc.dos_memory().blocks_in_use(), dos_blocks);
  const auto record = m.pc.xms().block_bytes(handover);
  // 100 frames of 16,000 bytes are 1,562.5 KB, rounded up to 1,563. The small class keeps just one
  // frame, in a 64 KB block.
  ASSERT_EQ(record.size(), (small ? 64u : 1'563u) * 1024);
  const std::uint32_t recorded = small ? 1 : kClosingAnimationFrames;
  for (std::uint32_t n = 0; n < recorded; ++n) {
    const auto stored = record.subspan(n * kClosingFrameBytes, kClosingFrameBytes);
    const auto expected = kFixture.frame(n);
    ASSERT_TRUE(std::equal(stored.begin(), stored.end(), expected.begin())) << "frame " << n;
  }
  if (c.change_after + 1 < c.shown) {
    EXPECT_EQ(order_at_show[c.change_after], c.start.order) << "nothing changed before";
  }
}

// Order 0 set with frame 6 ends the small run after that same frame, the seventh. Row 59 set with
// frame 109 still lets frame 110 through, which makes 111. A change after frame 1,000 is never
// reached.
INSTANTIATE_TEST_SUITE_P(
    Positions, ClosingLensAnimation,
    ::testing::Values(
        // Order 0 from the start: with the large class it ends only once 100 frames are kept.
        Scenario{"EarlyOrder0WaitsForTheRecording", 4, 0, {0, 0}, 1'000, {0, 0}, 100, {}},
        Scenario{"SmallClassEndsAtTheFirstOrder0", 2, 0, {3, 0}, 6, {0, 0}, 7, {}},
        Scenario{"Row59StopsTheMusicAndResetsTheOrder",
                 4,
                 1,
                 {51, 58},
                 109,
                 {51, 59},
                 111,
                 {"player_stop", "player_stop"}},
        Scenario{"Row59WithMusicOffOnlyResets", 4, 0, {51, 58}, 109, {51, 59}, 111, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace halcyone
