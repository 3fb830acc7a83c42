#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "effects/vector/effect_machine.hpp"
#include "effects/vector/run_spotlit_logo.hpp"
#include "services/screen.hpp"

namespace halcyone {
namespace {

using testing::EffectMachine;
using testing::StreamFile;

TEST(SpotlitLogo, ModelIsClosedBlockLetters) {
  ASSERT_EQ(kLogoModel.size(), 48u);
  int fronts = 0, backs = 0, sides = 0;
  std::map<std::pair<int, int>, int> side_corners;  // how many side faces meet at a point
  for (const Quad& q : kLogoModel) {
    int at_front = 0, at_back = 0;
    for (const Vertex& v : q.corner) {
      EXPECT_GE(v.x, 60);
      EXPECT_LE(v.x, 260);
      EXPECT_GE(v.y, 60);
      EXPECT_LE(v.y, 140);
      at_front += v.z == 200;
      at_back += v.z == 220;
    }
    ASSERT_EQ(at_front + at_back, 4);
    if (at_front == 4) ++fronts;
    if (at_back == 4) ++backs;
    if (at_front == 2) {
      ++sides;
      // A side stands on one outline edge: A and D share x, y, as do B and C.
      EXPECT_EQ(q.a().x, q.d().x);
      EXPECT_EQ(q.a().y, q.d().y);
      EXPECT_EQ(q.b().x, q.c().x);
      EXPECT_EQ(q.b().y, q.c().y);
      EXPECT_TRUE(q.a().x == q.b().x || q.a().y == q.b().y) << "axis-aligned";
      ++side_corners[{q.a().x, q.a().y}];
      ++side_corners[{q.b().x, q.b().y}];
    }
  }
  EXPECT_EQ(fronts, backs);
  EXPECT_EQ(fronts + backs + sides, 48);
  // Every outline is closed: each of its corners joins exactly two side faces.
  for (const auto& [point, count] : side_corners)
    EXPECT_EQ(count, 2) << point.first << "," << point.second;
}

TEST(SpotlitLogo, ShadeAndBlockClip) {
  const Vertex light{100, 100, 100};
  struct Case {
    std::int16_t x, y, z;
    int colour;
  };
  for (const Case c : {Case{100, 100, 100, 255}, Case{100, 100, 355, 0}, Case{100, 100, 354, 1},
                       Case{300, 100, 200, 0}}) {
    EXPECT_EQ(logo_shade(light, c.x, c.y, c.z), c.colour) << c.x << "," << c.z;
  }
  std::vector<std::uint8_t> frame(kFrameBytes, 0);
  plot_logo_block(frame, light, WalkPoint{100, -1, 100, 0});
  EXPECT_EQ(std::count(frame.begin(), frame.end(), 0), static_cast<long>(kFrameBytes));
  plot_logo_block(frame, light, WalkPoint{100, 199, 100, 0});
  EXPECT_EQ(std::count(frame.begin(), frame.end(), 0), static_cast<long>(kFrameBytes) - 2);
  EXPECT_EQ(frame[199 * 320 + 100], 156);  // D = 99
  EXPECT_EQ(frame[199 * 320 + 101], 156);
  plot_logo_block(frame, light, WalkPoint{100, 50, 100, 0});
  for (int o : {50 * 320 + 100, 50 * 320 + 101, 51 * 320 + 100, 51 * 320 + 101})
    EXPECT_EQ(frame[o], 205);
}

TEST(SpotlitLogo, AnglesAndPathWrap) {
  Angles a{355, 354, 357};
  advance_logo_angles(a);
  EXPECT_EQ(a.x, 0);
  EXPECT_EQ(a.y, 0);
  EXPECT_EQ(a.z, 4);

  std::vector<std::uint8_t> path(kLogoPathBytes);
  for (std::size_t i = 0; i < path.size(); i += 2) path[i] = static_cast<std::uint8_t>(i / 6);
  std::uint16_t index = 0;
  for (int entry = 0; entry < 161; ++entry) ASSERT_EQ(next_path_entry(path, index).x, entry);
  EXPECT_EQ(index, kLogoPathBytes);
  EXPECT_EQ(next_path_entry(path, index).x, 0);  // after entry 160 the path starts again
  EXPECT_EQ(index, 6);
}

TEST(SpotlitLogo, LightRevealsTheLogo) {
  std::vector<std::uint8_t> frame(kFrameBytes, 0);
  draw_spotlit_logo(frame, Angles{}, Vertex{40, 100, 150});
  // Face-on the fronts are drawn last; the H's left bar is lit, the T beyond reach of the light
  // is black, and the marker shows where nothing covers it.
  EXPECT_EQ(frame[100 * 320 + 66], 255 - 76);
  EXPECT_EQ(frame[70 * 320 + 250], 0);
  EXPECT_EQ(frame[100 * 320 + 40], 255);
  EXPECT_EQ(frame[99 * 320 + 40], 255);
  // Behind the logo the marker hides where the letters are drawn.
  std::vector<std::uint8_t> behind(kFrameBytes, 0);
  draw_spotlit_logo(behind, Angles{}, Vertex{66, 100, 300});
  EXPECT_NE(behind[100 * 320 + 66], 255);
  EXPECT_GT(behind[100 * 320 + 66], 0);
}

TEST(SpotlitLogo, OneFrameWhenTheMusicIsAlreadyThere) {
  EffectMachine m;
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < 161; ++i) {
    for (std::int16_t w : {std::int16_t(60 + i), std::int16_t(100), std::int16_t(150)}) {
      bytes.push_back(static_cast<std::uint8_t>(w));
      bytes.push_back(static_cast<std::uint8_t>(w >> 8));
    }
  }
  testing::append(bytes, std::vector<std::uint8_t>(16, 0xEE));
  StreamFile stream(m.pc, bytes);
  m.script_order(42);
  run_spotlit_logo(m.pc, stream.handle());
  EXPECT_EQ(stream.position(), kLogoPathBytes);
  EXPECT_TRUE(m.all_blocks_freed());
  const auto screen = m.screen();
  EXPECT_TRUE(std::all_of(screen.begin(), screen.end(), [](std::uint8_t v) { return v == 0; }));
  const auto dac = m.dac();
  EXPECT_TRUE(std::all_of(dac.begin(), dac.end(), [](std::uint8_t v) { return v == 63; }));
}

}  // namespace
}  // namespace halcyone
