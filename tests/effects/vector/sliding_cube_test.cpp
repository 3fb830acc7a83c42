/*
 * Checks the sliding cube effect from its small parts up to complete runs. The helpers build a
 * synthetic input stream and the tiled background that should come from it, and
 * expected_last_frame replays the drawing calls to get a reference picture. The run tests feed the
 * stream to run_sliding_cube on an emulated machine with a scripted music order, then compare the
 * screen, the palette registers, the stream position and the freed memory. The picture and palette
 * patterns have fixed seeds, so the stream and the expectations hold the same bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "effects/vector/effect_machine.hpp"
#include "effects/vector/run_sliding_cube.hpp"

namespace halcyone {
namespace {

using testing::EffectMachine;
using testing::StreamFile;

// The bytes one run may consume: 5 of header, 768 of palette and 100 * 100 of picture make 10,773.
// The 16 bytes that cube_stream appends after them must stay unread.
constexpr std::uint32_t kShare = 10'773;

std::vector<std::uint8_t> picture() { return testing::pattern(100 * 100, 3); }

std::vector<std::uint8_t> cube_stream() {
  std::vector<std::uint8_t> bytes = {100, 0, 100, 0, 136};
  testing::append(bytes, testing::pattern(768, 1));
  testing::append(bytes, picture());
  testing::append(bytes, std::vector<std::uint8_t>(16, 0xEE));  // the next effect's data
  return bytes;
}

// Places the picture with its top left corner at column 110, row 50, then lets tile_background
// fill the rest of the frame in place.
std::vector<std::uint8_t> tiled() {
  std::vector<std::uint8_t> bg(kFrameBytes, 0);
  const auto pic = picture();
  for (int i = 0; i < 100; ++i)
    std::copy_n(pic.begin() + i * 100, 100, bg.begin() + (50 + i) * 320 + 110);
  tile_background(bg);
  return bg;
}

TEST(SlidingCube, GreyRampOverTheUpperHalf) {
  Palette p;
  const auto stream_palette = testing::pattern(768, 1);
  std::copy(stream_palette.begin(), stream_palette.end(), p.begin());
  apply_grey_ramp(p);
  // The lower 128 entries, 384 bytes, keep the stream's colours. Above them grey rises by one
  // every two entries: entry 200 gives (200 - 128) / 2 = 36, and 255 gives 63, the highest DAC
  // value.
  EXPECT_TRUE(std::equal(p.begin(), p.begin() + 384, stream_palette.begin()));
  struct Case {
    int entry, grey;
  };
  for (const Case c : {Case{128, 0}, Case{129, 0}, Case{130, 1}, Case{200, 36}, Case{255, 63}}) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(p[c.entry * 3 + k], c.grey) << c.entry;
  }
}

TEST(SlidingCube, BackgroundRepeatsThePicture) {
  const auto bg = tiled();
  const auto pic = picture();
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // The offsets undo the placement at (110, 50): there (50 + 50) % 100 and (110 + 90) % 100
      // are both 0, which is the picture's first byte.
      ASSERT_EQ(bg[y * 320 + x], pic[((y + 50) % 100) * 100 + (x + 90) % 100]) << x << "," << y;
    }
  }
  EXPECT_EQ(bg[0], pic[50 * 100 + 90]);
  EXPECT_EQ(bg[50 * 320 + 10], pic[0]);
  EXPECT_EQ(bg[199 * 320 + 319], pic[49 * 100 + 9]);
}

TEST(SlidingCube, BlocksOnlyNearAndInsideTheColumns) {
  struct Case {
    std::int16_t x, z;
    bool written;
  };
  // Each limit is tried on both sides: depths 0 to 75 count as near, and the centre column must
  // lie within 4 to 316.
  const Case cases[] = {{100, 75, true}, {100, 76, false}, {100, -1, false}, {3, 20, false},
                        {4, 20, true},   {316, 20, true},  {317, 20, false}};
  std::vector<std::uint8_t> background(kFrameBytes, 5);
  for (const Case& c : cases) {
    std::vector<std::uint8_t> frame(kFrameBytes, 0);
    std::uint16_t cursor = 123;
    plot_cube_block(frame, background, c.x, 100, c.z, cursor);
    // The block's colour is the background byte minus the depth, wrapped to 8 bits: at depth 75, 5
    // - 75 = -70 becomes 186. None of the cases gives 0, so painted pixels can be told from the
    // cleared frame.
    const auto colour = static_cast<std::uint8_t>(5 - c.z);
    const int painted = static_cast<int>(std::count(frame.begin(), frame.end(), colour));
    EXPECT_EQ(painted, c.written ? 9 : 0) << c.x << " depth " << c.z;
    if (c.written) {
      for (int y = 99; y <= 101; ++y)
        for (int x = c.x - 1; x <= c.x + 1; ++x) EXPECT_EQ(frame[y * 320 + x], colour);
    }
    // A drawn block leaves the cursor one past its last byte, which is at row 101, column x + 1. A
    // rejected block must leave the cursor untouched.
    EXPECT_EQ(cursor, c.written ? 101 * 320 + c.x + 2 : 123);
  }
  // A background byte 5 at depth 20 gives 241, a grey of the ramp.
  std::vector<std::uint8_t> frame(kFrameBytes, 0);
  std::uint16_t cursor = 0;
  plot_cube_block(frame, background, 50, 60, 20, cursor);
  EXPECT_EQ(frame[60 * 320 + 50], 241);
}

TEST(SlidingCube, AnglesWrapAt360) {
  Angles a;
  for (int i = 0; i < 90; ++i) advance_cube_angles(a);
  EXPECT_EQ(a.x, 0);
  EXPECT_EQ(a.y, 270);
  EXPECT_EQ(a.z, 180);
  for (int i = 0; i < 270; ++i) advance_cube_angles(a);
  EXPECT_EQ(a.x, 0);
  EXPECT_EQ(a.y, 0);
  EXPECT_EQ(a.z, 0);
}

// The last frame a run leaves: the slides of phase 1, then the frames of phase 2.
std::vector<std::uint8_t> expected_last_frame(const std::vector<std::int16_t>& slides) {
  const auto bg = tiled();
  std::vector<std::uint8_t> frame(kFrameBytes, 0);
  Angles angles;
  std::uint16_t cursor = 0;
  for (std::int16_t slide : slides) {
    // Drawing comes before advancing, so the first frame uses the starting angles. The cursor is
    // carried from frame to frame.
    draw_sliding_cube(frame, bg, angles, slide, cursor);
    advance_cube_angles(angles);
  }
  return frame;
}

TEST(SlidingCube, EntryAtTheEndOrder) {
  struct Case {
    std::uint8_t order;
    std::vector<std::int16_t> slides;
  };
  std::vector<std::int16_t> full;
  // Slides 0, 5, ... 195 are the 40 frames on the way in; the 200 added after them is the single
  // frame of phase 2.
  for (int s = 0; s < 200; s += 5) full.push_back(static_cast<std::int16_t>(s));
  full.push_back(200);
  // Exactly 10: one frame in each phase. 11: phase 1 looks for exactly 10, so it slides all
  // the way in first.
  const Case cases[] = {{10, {0, 0}}, {11, full}};
  for (const Case& c : cases) {
    EffectMachine m;
    StreamFile stream(m.pc, cube_stream());
    m.script_order(c.order);
    run_sliding_cube(m.pc, stream.handle());
    EXPECT_EQ(stream.position(), kShare);
    EXPECT_TRUE(m.all_blocks_freed());
    const auto dac = m.dac();
    EXPECT_TRUE(std::all_of(dac.begin(), dac.end(), [](std::uint8_t v) { return v == 63; }));
    const auto expected = expected_last_frame(c.slides);
    EXPECT_TRUE(m.screen() == expected) << "order " << int(c.order);
    // Guards the reference itself: at slide 0 the frame is the bare background, so a match there
    // alone would not prove that a cube was drawn.
    EXPECT_EQ(expected == tiled(), c.order == 10) << "the cube shows only once slid in";
  }
}

TEST(SlidingCube, SlidesInWhileTheMusicRuns) {
  EffectMachine m;
  StreamFile stream(m.pc, cube_stream());
  m.script_order(8, 10, 4.0);
  const pc::Nanos start = m.pc.now();
  run_sliding_cube(m.pc, stream.handle());
  EXPECT_EQ(stream.position(), kShare);
  EXPECT_TRUE(m.all_blocks_freed());
  EXPECT_GT(m.pc.now() - start, 4'000'000'000);
  // The cube has arrived: some of its grey blocks are on the screen.
  const auto screen = m.screen();
  const auto bg = tiled();
  EXPECT_NE(screen, bg);
}

}  // namespace
}  // namespace halcyone
