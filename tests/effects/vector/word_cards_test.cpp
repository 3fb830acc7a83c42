#include <gtest/gtest.h>

#include <algorithm>

#include "effects/vector/effect_machine.hpp"
#include "effects/vector/run_word_cards.hpp"

namespace halcyone {
namespace {

using testing::EffectMachine;
using testing::StreamFile;

constexpr std::uint32_t kShare = 5'205;

std::vector<std::uint8_t> word_texture() {
  auto t = testing::pattern(kWordTextureBytes, 2);
  for (auto& v : t) v &= 7;
  return t;
}

// The seed that makes the next raw draw ((seed >> 15) & 255) equal r.
std::uint32_t seed_before(std::uint8_t r) {
  std::uint32_t inverse = 1;  // of the multiplier, modulo 2^32 (Newton's iteration)
  for (int i = 0; i < 5; ++i) inverse *= 2 - 0x61551E85u * inverse;
  const std::uint32_t next = std::uint32_t{r} << 15;
  return (next - 0x2106Eu) * inverse;
}

TEST(WordCards, RandomNumbers) {
  RandomSeed random;
  EXPECT_EQ(next_random(random, 255), 4);
  EXPECT_EQ(random.seed, 135'278u);
  struct Case {
    std::uint8_t raw;
    std::uint16_t bound, result;
  };
  const Case cases[] = {{0, 2, 0},       {1, 2, 1},       {2, 2, 2},     {3, 2, 1},
                        {254, 2, 2},     {199, 199, 199}, {200, 199, 1}, {255, 199, 56},
                        {255, 319, 255}, {255, 255, 255}};
  for (const Case& c : cases) {
    RandomSeed r{seed_before(c.raw)};
    EXPECT_EQ(next_random(r, c.bound), c.result) << int(c.raw) << " bound " << c.bound;
  }
  RandomSeed wide;
  for (int i = 0; i < 5000; ++i) ASSERT_LE(next_random(wide, 319), 255);
}

TEST(WordCards, Palette) {
  const Palette p = word_card_palette();
  EXPECT_EQ(p[3], 19);  // entry 1
  EXPECT_EQ(p[5], 32);
  EXPECT_EQ(p[7 * 3], 8);
  struct Case {
    int entry, value;
  };
  for (const Case c : {Case{8, 123}, Case{126, 64}, Case{127, 63}, Case{128, 63}, Case{253, 0},
                       Case{254, 0}, Case{255, 255}}) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(p[c.entry * 3 + k], c.value) << c.entry;
  }
}

TEST(WordCards, StarsDrawBeforeMovingAndOnlyOnBlack) {
  Starfield stars{};
  std::vector<std::uint8_t> frame(kFrameBytes, 0);
  // One star gone off the screen, one at a distance of 240 over a drawn pixel.
  stars[0] = Star{2048, 0, 0, 0, 320, 50};
  stars[1] = Star{0, 1024, 0, 0, 10, 10};  // |10 - 160| + |10 - 100| = 240
  frame[10 * 320 + 10] = 3;
  for (std::size_t i = 2; i < stars.size(); ++i) stars[i] = Star{0, 0, 0, 0, 160, 100};
  update_stars(stars, frame);
  EXPECT_EQ(frame[100 * 320 + 160], 247);
  EXPECT_EQ(stars[0].x, 162);
  EXPECT_EQ(frame[10 * 320 + 10], 3);
  EXPECT_EQ(stars[1].y, 11);
  update_stars(stars, frame);
  EXPECT_EQ(frame[11 * 320 + 10], 247 - 239 / 2);
}

TEST(WordCards, InitStarsSpreadsThemOut) {
  Starfield stars{};
  RandomSeed random;
  std::vector<std::uint8_t> frame(kFrameBytes, 0);
  init_stars(stars, random, frame);
  for (const Star& s : stars) {
    // 2, 4 or 8 pixels a frame along the faster axis.
    const int fast = std::max(std::abs(s.step_x), std::abs(s.step_y));
    EXPECT_TRUE(fast == 2048 || fast == 4096 || fast == 8192) << fast;
  }
  EXPECT_GT(std::count_if(frame.begin(), frame.end(), [](std::uint8_t v) { return v != 0; }), 500);
}

TEST(WordCards, CardClipsAndDepthLimit) {
  const auto texture = word_texture();
  struct Case {
    std::int16_t y_offset, z_offset;
    int first_row;  // -1: nothing drawn
  };
  // Face-on the card spans rows 131..175 shifted by y_offset + 50, then projected. At z offset
  // 950 its first texel row lies at depth 1000 and is drawn; at 951 it is not, but the next
  // texel row is 10 nearer. At 1100 every texel row is beyond 1000.
  const Case cases[] = {
      {-100, 0, 88}, {0, 0, 154}, {-100, 950, 99}, {-100, 951, 100}, {-100, 1100, -1}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> frame(kFrameBytes, 9);
    draw_card(frame, texture, WordCard{0, 31, 11, 0, 0, c.y_offset, c.z_offset});
    const auto first =
        std::find_if(frame.begin(), frame.end(), [](std::uint8_t v) { return v != 9; });
    const int first_row =
        first == frame.end() ? -1 : static_cast<int>((first - frame.begin()) / 320);
    EXPECT_EQ(first_row, c.first_row) << c.y_offset << " " << c.z_offset;
    // Nothing below row 181: the last drawn row 180 writes its block down to 181.
    EXPECT_TRUE(
        std::all_of(frame.begin() + 182 * 320, frame.end(), [](std::uint8_t v) { return v == 9; }));
    if (c.z_offset == 0) {
      // Black texels are written too.
      EXPECT_GT(std::count(frame.begin(), frame.end(), 0), 0);
    }
  }
}

TEST(WordCards, ExchangeEndsOnlyAtFiftyOr230) {
  struct Case {
    std::uint8_t order;
    bool finished;
    std::uint16_t last_angle;
  };
  // From the fly-in's 290: at order 22 the first frame ends the effect; past the end order the
  // card turns on until its next angle would be 230, so the last drawn is 240.
  const Case cases[] = {{22, true, 290}, {17, false, 240}, {30, false, 240}};
  for (const Case& c : cases) {
    EffectMachine m;
    m.script_order(c.order);
    std::vector<std::uint8_t> frame(kFrameBytes, 0);
    const auto texture = word_texture();
    Starfield stars{};
    for (Star& s : stars) s = Star{0, 0, 0, 0, 160, 100};
    CardScene scene{m.pc, frame, texture, stars, WordCard{0, 31, 11, 0, 290, -175, -10}};
    EXPECT_EQ(card_exchange(scene, 16, {0, 31, 11, 0}, {0, 31, 11, 1430}), c.finished);
    EXPECT_EQ(scene.state.angle, c.last_angle);
    EXPECT_EQ(scene.state.y_offset, -175);
  }
}

TEST(WordCards, RunsToOrder22AndClears) {
  EffectMachine m;
  std::vector<std::uint8_t> bytes = {65, 0, 80, 0, 8};
  testing::append(bytes, word_texture());
  testing::append(bytes, std::vector<std::uint8_t>(16, 0xEE));
  StreamFile stream(m.pc, bytes);
  m.script_order(12, 22, 2.0);
  const pc::Nanos start = m.pc.now();
  run_word_cards(m.pc, stream.handle());
  EXPECT_EQ(stream.position(), kShare);
  EXPECT_TRUE(m.all_blocks_freed());
  // Stars until order 13 (2 s), then the 75 frames of the fly-in at the refresh rate.
  EXPECT_GT(m.pc.now() - start, pc::Nanos{2'000'000'000} + 74 * 14'000'000);
  const auto screen = m.screen();
  EXPECT_TRUE(std::all_of(screen.begin(), screen.end(), [](std::uint8_t v) { return v == 0; }));
  // 64 steps down: entry 8 (123) shows 59, entry 255 (255 -> 191) still shows 63, entry 128 is 0.
  const auto dac = m.dac();
  EXPECT_EQ(dac[8 * 3], 59);
  EXPECT_EQ(dac[255 * 3], 63);
  EXPECT_EQ(dac[128 * 3], 0);
  EXPECT_EQ(dac[3 * 3 + 2], 0);  // entry 3's blue, 44, is gone
}

}  // namespace
}  // namespace halcyone
