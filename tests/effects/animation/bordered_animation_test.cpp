/*
 * Checks the bordered animation first as a single scaled frame and then as a whole run on the test
 * machine. The run feeds a generated stream to the effect and uses the machine's time hook both to
 * capture screens and to set music order 26, which ends the playback. The captured screens and
 * palettes are then compared with frames computed from the same fixture. What the effect leaves
 * behind is checked last: stream position, cleared screen, memory blocks and the recorded frames.
 */
#include <gtest/gtest.h>

#include <vector>

#include "effects/animation/animation_fixture.hpp"
#include "effects/animation/run_bordered_animation.hpp"
#include "services/machine.hpp"
#include "services/screen.hpp"

namespace halcyone {
namespace {

// Rows of 50 literal pixels and a filled half, 20 frames.
const testing::SplitAnimation kFixture{100, 100, 50, kBorderedFrames, 13, 3, 7, 251, 1};

TEST(ScaleFrame3x2, StretchesBetweenUntouchedBorders) {
  const auto frame = kFixture.frame(3);
  std::vector<std::uint8_t> image(kFrameBytes, 0xAA);
  scale_frame_3x2(frame, image);
  for (std::uint32_t y = 0; y < 200; ++y) {
    for (std::uint32_t x = 0; x < 320; ++x) {
      // The subtraction is reached only for x of 10 or more, so the unsigned value cannot wrap.
      // Column 13 shows source column 1, and column 309 shows column 99, the last one.
      const std::uint8_t expected =
          x < 10 || x >= 310 ? 0xAA : kFixture.pixel(3, (x - 10) / 3, y / 2);
      ASSERT_EQ(image[y * 320 + x], expected) << x << "," << y;
    }
  }
}

struct Case {
  const char* name;
  std::size_t frames_before_order_26;
};

class BorderedAnimation : public ::testing::TestWithParam<Case> {};

TEST_P(BorderedAnimation, ShowsRecordsAndHandsOverTheFirstPass) {
  const Case c = GetParam();
  testing::Machine m;
  const auto bytes = kFixture.stream(kBorderedAnimationBytes);
  testing::StreamFile stream(m.pc, bytes);
  const std::size_t dos_blocks = m.pc.dos_memory().blocks_in_use();

  std::vector<std::vector<std::uint8_t>> shown;
  std::vector<std::array<std::uint8_t, 768>> dac_at_show;
  pc::Nanos last = m.pc.now();
  m.host.time_hook = [&](pc::Nanos now) {
    // A whole-screen write is recognised by its cost alone: the time since the previous hook call
    // equals the price of kFrameBytes. So last has to be updated on every call, before the early
    // return.
    const pc::Nanos spent = now - last;
    last = now;
    if (spent != pc::video_write_cost(kFrameBytes)) return;  // only whole screens
    const auto& vram = m.pc.vga().video_memory();
    shown.emplace_back(vram.begin(), vram.end());
    dac_at_show.push_back(m.pc.vga().dac());
    if (shown.size() == c.frames_before_order_26) m.pc.music_position().order.store(26);
  };

  std::uint16_t handover = 0;
  run_bordered_animation(m.pc, stream.handle(), handover);

  EXPECT_EQ(stream.position(), 156'144u);
  ASSERT_EQ(shown.size(), c.frames_before_order_26 + 1) << "the frames and the final clear";
  for (std::size_t k = 0; k < c.frames_before_order_26; ++k) {
    std::vector<std::uint8_t> expected(kFrameBytes, 0);
    scale_frame_3x2(kFixture.frame(static_cast<std::uint32_t>(k % 20)), expected);
    ASSERT_EQ(shown[k], expected) << "frame " << k;
  }
  EXPECT_EQ(shown.back(), std::vector<std::uint8_t>(kFrameBytes, 0));

  // Shown under black, then one step up per frame until the target.
  EXPECT_EQ(*std::max_element(dac_at_show[0].begin(), dac_at_show[0].end()), 0);
  EXPECT_EQ(*std::max_element(dac_at_show[1].begin(), dac_at_show[1].end()), 1);
  std::array<std::uint8_t, 768> target{};
  std::copy_n(bytes.begin(), 768, target.begin());
  // Screen k is captured after k palette steps, so the comparison needs at least 64 screens; the
  // 12-frame case ends in the middle of the fade.
  if (c.frames_before_order_26 > 63) {
    EXPECT_NE(dac_at_show[62], target);
    EXPECT_EQ(dac_at_show[63], target) << "63 steps reach every component";
  }
  EXPECT_EQ(m.pc.vga().dac(), target) << "the display keeps the unfaded palette";
  EXPECT_EQ(m.pc.vga().video_memory(), (std::array<std::uint8_t, kFrameBytes>{}));

  ASSERT_NE(handover, 0);
  EXPECT_EQ(m.pc.xms().blocks_in_use(), 1u) << "only the record block is left";
  EXPECT_EQ(m.pc.dos_memory().blocks_in_use(), dos_blocks);
  const auto record = m.pc.xms().block_bytes(handover);
  // 20 frames of 10,000 bytes take 195.3 KB, hence 196.
  ASSERT_EQ(record.size(), 196u * 1024);
  // Frames that were never played stay zero in the record: with 12 shown, 12 to 19 are expected
  // empty.
  const std::size_t recorded = std::min<std::size_t>(c.frames_before_order_26, 20);
  for (std::size_t n = 0; n < 20; ++n) {
    const auto stored = record.subspan(n * kBorderedFrameBytes, kBorderedFrameBytes);
    const auto expected = n < recorded ? kFixture.frame(static_cast<std::uint32_t>(n))
                                       : std::vector<std::uint8_t>(kBorderedFrameBytes, 0);
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), expected.begin())) << "frame " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, BorderedAnimation,
    ::testing::Values(Case{"Order26InTheFirstPass", 12}, Case{"Order26AfterThreePasses", 70}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace halcyone
