/*
 * Checks the opening animation, which loops a picture sequence under one of three overlays chosen
 * by the music position. The first tests cover its building blocks: the position adjustment, the
 * palette step and the transparent overlay. The last two build a complete stream, run the effect
 * on the test machine and record a few pixels and one colour at every refresh. One drives the
 * position from a timed script, the other leaves it to the music clock, and both end at order 3,
 * row 1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "effects/animation/animation_fixture.hpp"
#include "effects/animation/run_opening_animation.hpp"
#include "services/machine.hpp"
#include "startup/clock/music_clock.hpp"

namespace halcyone {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace testing;

TEST(OpeningAnimation, RowZeroCountsAsRow15OfTheOrderBefore) {
  struct Case {
    Position in, out;
  };
  // Order 0 has no order before it, so its row 0 stays as it is. Order 3, row 0 becomes order 2,
  // row 15, which keeps the last overlay up for one more row.
  for (const Case& c : {Case{{0, 0}, {0, 0}}, Case{{1, 0}, {0, 15}}, Case{{3, 0}, {2, 15}},
                        Case{{3, 1}, {3, 1}}, Case{{2, 5}, {2, 5}}}) {
    const Position p = opening_adjusted_position(c.in);
    EXPECT_EQ(p.order, c.out.order) << int{c.in.order} << "," << int{c.in.row};
    EXPECT_EQ(p.row, c.out.row) << int{c.in.order} << "," << int{c.in.row};
  }
}

TEST(OpeningAnimation, PaletteStepsRestoreBrightenAndDarken) {
  Palette reference{};
  reference.fill(30);
  // Entries 672 to 767 are the three components of colours 224 to 255, the overlay's share of the
  // palette. Entry 700 is 60 in the reference and 62 on the display, so a restore can be told from
  // no change.
  for (std::size_t i = 672; i < 768; ++i) reference[i] = static_cast<std::uint8_t>(i % 64);
  Palette display{};
  display.fill(10);
  display[0] = 3;
  for (std::size_t i = 672; i < 768; ++i) display[i] = static_cast<std::uint8_t>(58 + i % 6);
  const Palette start = display;

  struct Case {
    Position p;
    std::size_t index;
    std::uint8_t value;
  };
  const Case cases[] = {
      {{0, 0}, 700, reference[700]},  // rows 0..2 restore the overlay colours
      {{1, 2}, 700, reference[700]},
      {{0, 3}, 700, start[700]},  // row 3 neither restores nor brightens
      {{0, 4}, 672, 60},          // 58 + 2
      {{1, 9}, 674, 62},          // 60 + 2: never above 62 by brightening
      {{1, 9}, 675, 61},          // 61 to 63 stay
      {{1, 9}, 677, 63},
      {{1, 9}, 100, 10},   // colours below 224 are the animation's
      {{2, 10}, 672, 58},  // order 2: no brightening
      {{2, 28}, 100, 10},
      {{2, 29}, 100, 6},  // from row 29 everything loses 4
      {{2, 29}, 0, 0},    // below 4 becomes 0
  };
  // Each case starts from a fresh copy, so the steps do not add up from one case to the next.
  for (const auto& c : cases) {
    Palette d = start;
    opening_palette_step(d, reference, c.p);
    EXPECT_EQ(d[c.index], c.value) << int{c.p.order} << "," << int{c.p.row} << " @" << c.index;
  }
  // Late in order 2 the whole palette is black after 16 frames.
  Palette d = start;
  // The largest component, 63, is down to 3 after 15 steps of 4, and the sixteenth takes it to 0.
  for (int i = 0; i < 16; ++i) opening_palette_step(d, reference, {2, 40});
  EXPECT_TRUE(std::all_of(d.begin(), d.end(), [](std::uint8_t v) { return v == 0; }));
}

TEST(OpeningAnimation, OverlayZeroIsTransparent) {
  // The zero runs are 1, 2 and 4 bytes long and the last byte is set, so gaps of several lengths
  // and the end of the buffer are covered.
  const Bytes overlay{0, 5, 0, 0, 7, 0, 0, 0, 0, 9};
  Bytes image{1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  lay_overlay(overlay, image);
  EXPECT_EQ(image, (Bytes{1, 5, 1, 1, 7, 1, 1, 1, 1, 9}));
}

// Two palettes of 768 bytes, the animation's 459,973 and the overlays' 3,907 + 2,710 + 5,863 add
// up to this.
constexpr std::uint32_t kShare = 473'989;
constexpr std::size_t kOverlayRow = 150;

// Overlay k: a bar of colour 224 + k over rows 150..159, columns 20 + 100 k .. 79 + 100 k.
Bytes overlay_picture(int k) {
  Bytes p(64'000, 0);
  for (std::size_t y = kOverlayRow; y < kOverlayRow + 10; ++y) {
    for (std::size_t x = 20 + 100 * static_cast<std::size_t>(k);
         x < 80 + 100 * static_cast<std::size_t>(k); ++x) {
      // Each overlay has its own colour and its own columns, so a single pixel per bar tells which
      // one is on the screen.
      p[y * 320 + x] = static_cast<std::uint8_t>(224 + k);
    }
  }
  return p;
}

// What one refresh showed, cut down to the values the tests compare.
struct Frame {
  pc::Nanos time;
  int marker;
  std::array<std::uint8_t, 3> bars;  // the pixel under each overlay's bar
  std::uint8_t colour_224_red;
  // The one overlay whose bar shows, or -1.
  int overlay() const {
    // A second visible bar turns the result into -2, which matches no overlay, so two overlays on
    // the screen at once fail the comparison.
    int shown = -1;
    for (int k = 0; k < 3; ++k) {
      if (bars[static_cast<std::size_t>(k)] == 224 + k) shown = shown == -1 ? k : -2;
    }
    return shown;
  }
};

struct OpeningRun {
  OpeningRun() {
    Palette first{};
    for (std::size_t i = 0; i < 672; ++i) first[i] = static_cast<std::uint8_t>((i * 5) % 60 + 3);
    // Colours 224 to 255 start at 63 here but lie between 10 and 49 in the second palette, so the
    // tests can see which of the two is in use.
    std::fill(first.begin() + 672, first.end(), 63);
    for (std::size_t i = 672; i < 768; ++i) reference[i] = static_cast<std::uint8_t>(10 + i % 40);
    append(stream, Bytes(first.begin(), first.end()));
    append(stream, fixture_animation(40, 65, 459'973));
    append(stream, Bytes(reference.begin(), reference.end()));
    const std::size_t sizes[3] = {3'907, 2'710, 5'863};
    for (int k = 0; k < 3; ++k) append(stream, rle_encode(overlay_picture(k), sizes[k]));
    stream.insert(stream.end(), 64, 0xCC);  // the next effect's share
    // This has to follow the append above: the second palette in the stream has zeros below entry
    // 672, while reference ends up as the mix of animation colours and overlay colours.
    std::copy(first.begin(), first.begin() + 672, reference.begin());
  }
  void run(std::uint16_t music_on) {
    StreamFile file(m.pc, stream);
    // Gives the screen a marker of 255 before the first frame, so that frame 0 shows up as a
    // change.
    m.pc.video_fill(0, 64'000, 0xFF);
    blocks = m.pc.dos_memory().blocks_in_use();
    m.host.refresh_hook = [&](const pc::VgaSnapshot& s) {
      Frame f{s.time, s.pixels[0], {}, s.dac[224 * 3]};
      for (std::size_t k = 0; k < 3; ++k)
        f.bars[k] = s.pixels[(kOverlayRow + 5) * 320 + 50 + 100 * k];
      frames.push_back(f);
    };
    run_opening_animation(m.pc, player, file.handle(), music_on);
    position = file.position();
  }
  // The frame shown a little after machine time t.
  const Frame& at(pc::Nanos t) const {
    // The 30 ms are about two refreshes, time for a new position to reach the screen. The result
    // is dereferenced directly, so t must lie far enough before the last recorded frame.
    return *std::find_if(frames.begin(), frames.end(),
                         [&](const Frame& f) { return f.time > t + 30'000'000; });
  }
  void expect_clean_finish() {
    EXPECT_EQ(position, kShare);
    EXPECT_EQ(m.pc.dos_memory().blocks_in_use(), blocks);
    EXPECT_EQ(m.pc.xms().blocks_in_use(), 0u);
    EXPECT_EQ(std::count(m.pc.vga().video_memory().begin(), m.pc.vga().video_memory().end(), 0),
              64'000);
  }
  Machine m;
  music::ModulePlayer player{m.pc};
  Palette reference{};
  Bytes stream;
  std::size_t blocks = 0;
  std::uint32_t position = 0;
  std::vector<Frame> frames;
};

TEST(RunOpeningAnimation, FollowsTheOrderWithItsOverlaysAndEndsAtOrder3Row1) {
  OpeningRun r;
  struct Step {
    pc::Nanos from;
    Position p;
  };
  const std::vector<Step> script{
      {0, {0, 0}},           {300'000'000, {0, 8}},   {600'000'000, {1, 0}},
      {900'000'000, {1, 3}}, {1'200'000'000, {3, 0}}, {1'500'000'000, {3, 1}}};
  r.m.host.time_hook = [&](pc::Nanos now) {
    // Searching from the back finds the latest step already begun: at 700 ms that is the one from
    // 600 ms, order 1, row 0.
    for (auto it = script.rbegin(); it != script.rend(); ++it) {
      if (now >= it->from) {
        r.m.pc.music_position().order = it->p.order;
        r.m.pc.music_position().row = it->p.row;
        break;
      }
    }
  };
  r.run(1);
  r.expect_clean_finish();
  EXPECT_EQ(r.player.calls(), (std::vector<std::string>{"player_start 1"}));

  // Entry 672 of the second palette: 10 + 672 % 40 = 42, well below the 62 at which brightening
  // stops.
  const std::uint8_t own = r.reference[224 * 3];
  EXPECT_EQ(r.at(100'000'000).overlay(), 0);
  EXPECT_EQ(r.at(100'000'000).colour_224_red, own);
  EXPECT_GT(r.at(400'000'000).colour_224_red, own);   // washing out from row 4
  EXPECT_EQ(r.at(750'000'000).overlay(), 0);          // order 1, row 0: still overlay 0
  EXPECT_EQ(r.at(750'000'000).colour_224_red, 62);    // ... and still brightening, to 62
  EXPECT_EQ(r.at(1'000'000'000).overlay(), 1);        // order 1, row 3: overlay 1 ...
  EXPECT_EQ(r.at(1'000'000'000).colour_224_red, 62);  // ... its colours neither reset nor raised
  EXPECT_EQ(r.at(1'300'000'000).overlay(), 2);        // order 3, row 0 counts as order 2
  // The end must follow within two refreshes of order 3, row 1.
  EXPECT_LT(r.frames.back().time, 1'500'000'000 + 2 * 14'300'000);

  // The animation loops over its first 39 frames.
  std::vector<int> markers;
  // An image held over several refreshes counts once.
  for (const auto& f : r.frames) {
    if (markers.empty() || markers.back() != f.marker) markers.push_back(f.marker);
  }
  ASSERT_GT(markers.size(), 80u);
  // Entry 0 is the 255 fill and the last entry may be the cleared screen, so both are left out.
  // Entry 1 is frame 0, entry 39 is frame 38 and entry 40 is frame 0 again.
  for (std::size_t i = 1; i + 1 < markers.size(); ++i) {
    ASSERT_EQ(markers[i], static_cast<int>((i - 1) % 39)) << i;
  }
}

TEST(RunOpeningAnimation, WithMusicOffTheClockEndsItAfterTheFadeToBlack) {
  OpeningRun r;
  MusicClock clock;
  // The position is set before the clock starts, and from then on only the clock moves it: through
  // row 29, where the darkening begins, to order 3, row 1.
  r.m.pc.music_position().order = 2;
  r.m.pc.music_position().row = 20;
  clock.music_clock_start(r.m.pc);
  r.run(0);
  clock.music_clock_stop(r.m.pc);
  r.expect_clean_finish();
  EXPECT_TRUE(r.player.calls().empty());
  EXPECT_EQ(r.m.pc.music_position().order, 3);
  EXPECT_EQ(r.m.pc.music_position().row, 1);
  // Order 2 keeps the overlay colours as they are until row 29, then all goes to black.
  EXPECT_EQ(r.frames[5].colour_224_red, r.reference[224 * 3]);
  EXPECT_EQ(r.frames[5].overlay(), 2);
  EXPECT_TRUE(std::all_of(r.m.pc.vga().dac().begin(), r.m.pc.vga().dac().end(),
                          [](std::uint8_t v) { return v == 0; }));
}

}  // namespace
}  // namespace halcyone
