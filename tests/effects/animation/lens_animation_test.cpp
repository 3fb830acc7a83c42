#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "effects/animation/animation_fixture.hpp"
#include "effects/animation/run_lens_animation.hpp"
#include "services/machine.hpp"
#include "services/screen.hpp"

namespace halcyone {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace testing;

constexpr std::uint32_t kShare = 470'273;

struct LensRun {
  LensRun() {
    for (std::size_t i = 0; i < palette.size(); ++i)
      palette[i] = static_cast<std::uint8_t>((i * 7) % 61);
    append(stream, Bytes(palette.begin(), palette.end()));
    append(stream, fixture_animation(257, 2, 469'505));
    stream.insert(stream.end(), 64, 0xCC);  // the next effect's share
  }
  // Runs the effect with order 5 set at `end_time`; records the marker of every refresh.
  void run(pc::Nanos end_time) {
    StreamFile file(m.pc, stream);
    m.pc.video_fill(0, 64'000, 0xFF);  // so that frame 0's marker shows as a change
    blocks = m.pc.dos_memory().blocks_in_use();
    m.host.time_hook = [&](pc::Nanos now) {
      if (now >= end_time) m.pc.music_position().order = 5;
    };
    m.host.refresh_hook = [&](const pc::VgaSnapshot& s) {
      if (markers.empty() || markers.back() != s.pixels[0]) markers.push_back(s.pixels[0]);
    };
    run_lens_animation(m.pc, file.handle());
    position = file.position();
  }
  void expect_clean_finish() {
    EXPECT_EQ(position, kShare);
    EXPECT_EQ(m.pc.dos_memory().blocks_in_use(), blocks);
    EXPECT_EQ(m.pc.xms().blocks_in_use(), 0u);
    EXPECT_TRUE(std::all_of(m.pc.vga().dac().begin(), m.pc.vga().dac().end(),
                            [](std::uint8_t v) { return v == 63; }));
  }
  Machine m;
  Palette palette{};
  Bytes stream;
  std::size_t blocks = 0;
  std::uint32_t position = 0;
  std::vector<int> markers;
};

TEST(RunLensAnimation, PlaysTheAnimationOnceThenMagnifiesItsLastImage) {
  LensRun r;
  r.run(5'000'000'000);
  r.expect_clean_finish();
  ASSERT_GE(r.markers.size(), 256u);
  for (int n = 0; n < 256; ++n) ASSERT_EQ(r.markers[static_cast<std::size_t>(n + 1)], n) << n;

  // The screen keeps the last image with the lens over it: the frozen picture everywhere but
  // inside one lens outline, and magnified there.
  const Bytes last = doubled(fixture_frame(255, 2));
  const auto& screen = r.m.pc.vga().video_memory();
  int changed = 0, min_x = 320, max_x = 0, min_y = 200, max_y = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (screen[static_cast<std::size_t>(y * 320 + x)] ==
          last[static_cast<std::size_t>(y * 320 + x)])
        continue;
      ++changed;
      min_x = std::min(min_x, x), max_x = std::max(max_x, x);
      min_y = std::min(min_y, y), max_y = std::max(max_y, y);
    }
  }
  EXPECT_GT(changed, 500);
  EXPECT_LE(max_x - min_x, 102);  // at most the lens's 2 x 50 + 1 + the doubled pixel
  EXPECT_LE(max_y - min_y, 80);
  EXPECT_GE(min_x, 50);
  EXPECT_LE(max_x, 271);
  EXPECT_GE(min_y, 56);
  EXPECT_LE(max_y, 187);
}

TEST(RunLensAnimation, Order5DuringTheAnimationSkipsTheLens) {
  LensRun r;
  r.run(1'000'000'000);
  r.expect_clean_finish();
  const int last = r.markers.back();
  EXPECT_EQ(static_cast<std::size_t>(last + 2),
            r.markers.size());  // the blank screen, then frames 0..last
  const Bytes image = doubled(fixture_frame(last, 2));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), r.m.pc.vga().video_memory().begin()));
}

}  // namespace
}  // namespace halcyone
