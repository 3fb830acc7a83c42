// The data held to what a viewer sees and hears, with the figures halcyone-measure prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "content/bordered_animation.hpp"
#include "content/landscape_maps.hpp"
#include "content/lens_animation.hpp"
#include "content/light_paths.hpp"
#include "content/music/compose.hpp"
#include "content/word_texture.hpp"
#include "measure/viewer_figures.hpp"

namespace halcyone::content {
namespace {

TEST(Figures, TheLogoLightShowsWholeLetters) {
  const auto f = measure::measure_logo(serialise(make_logo_light_path()));
  EXPECT_GE(f.median_bright, 2'000);
  EXPECT_EQ(f.dark_seconds, 0) << "of " << f.seconds;
  // A light that swept wide of the turning gave 219 of 281.
  EXPECT_GE(10 * f.facing_lit, 9 * f.facing_frames) << "a letter facing the viewer is lit";

  // The measure sees a light that keeps away from the letters.
  const std::vector<LightPoint> far(161, LightPoint{160, 100, 460});
  const auto dark = measure::measure_logo(serialise(far));
  EXPECT_LE(dark.median_bright, 5);  // the light's own cross
  EXPECT_EQ(dark.dark_seconds, dark.seconds);
}

TEST(Figures, TheCubeShowsItsTextureAndItsLight) {
  const auto f = measure::measure_lit_cube(make_bordered_animation(), serialise(make_cube_light_path()));
  EXPECT_GE(f.median_share, 0.4) << "the light must reach the faces";
  EXPECT_LE(f.thin_share, 0.2) << "detail finer than the walk's steps turns to speckle";
  // A light that kept 60 from the centre gave 967 such frames.
  EXPECT_GE(f.flooded_frames, 1'050) << "now and then the light floods the face in front";
}

TEST(Figures, WordCardsCarryLight) {
  // Dark plates with thin letters gave 0.81: a card that is mostly black at a distance.
  EXPECT_GE(measure::measure_word_cards(make_word_texture()).median_brightness, 1.0);
  const std::vector<std::uint8_t> black(kWordTextureWidth * kWordTextureHeight, 0);
  EXPECT_EQ(measure::measure_word_cards(black).median_brightness, 0.0);
}

TEST(Figures, LandscapeMassifsAreBroadRoundAndShaded) {
  const auto maps = make_landscape_maps();
  const auto f = measure::measure_landscape(maps.heights, maps.colours, maps.palette);
  EXPECT_LE(f.at_top * 500, f.cells) << f.at_top << " cells at 255";
  EXPECT_GE(f.highest, 240) << "the hills must still rise high";
  // Narrow peaks gave 25 % dotted, 28 % steep cells and slopes 7.7 darker than the flats.
  EXPECT_GE(f.hill_fill, 0.3) << "broad massifs fill the skyline";
  EXPECT_LE(f.steep_share, 0.15) << "steep faces thin into sheets of dots";
  EXPECT_GE(std::abs(f.slope_contrast), 15.0) << "slopes stand apart from the flats";
}

TEST(Figures, TheLensExploresTheRichestPicture) {
  // Where the lens's centre swings in the demo, in frame pixels.
  const auto f = measure::measure_detail(make_lens_animation(), kLensShownFrames, {25, 28, 135, 93});
  EXPECT_EQ(f.richest, kLensShownFrames - 1);
  EXPECT_GT(f.region_edges.back(), 2 * f.region_edges.front());
}

TEST(Figures, MusicIsBalancedWithQuietSections) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> (*compose)();
    int orders;
    std::vector<int> quiet;
  };
  for (const Case& c : {Case{"module 1", compose_module_1, 52, {10, 11, 40, 41}},
                        Case{"module 2", compose_module_2, 40, {16, 17, 18, 19}}}) {
    SCOPED_TRACE(c.name);
    const auto f = measure::measure_music(c.compose(), c.orders);
    ASSERT_EQ(f.order_db.size(), static_cast<std::size_t>(c.orders));
    EXPECT_LE(std::abs(f.left_db - f.right_db), 1.5);
    const double loudest = *std::max_element(f.order_db.begin(), f.order_db.end());
    for (const int o : c.quiet) {
      EXPECT_LE(f.order_db[static_cast<std::size_t>(o)], loudest - 6.0) << "order " << o;
    }
  }
}

TEST(Figures, Module1IsBalancedInEverySectionBuildsAndPeaksInTheTunnels) {
  const auto sections = measure::music_sections(measure::measure_music(compose_module_1(), 52),
                                                measure::kModule1Sections);
  ASSERT_EQ(sections.size(), std::size(measure::kModule1Sections));
  const auto tunnel = [](const measure::SectionFigures& s) {
    return std::string_view(s.section.name).starts_with("tunnel");
  };
  double quietest_tunnel = 0, loudest_other = -120;
  for (const auto& s : sections) {
    SCOPED_TRACE(s.section.name);
    EXPECT_LE(std::abs(s.left_db - s.right_db), 2.0);
    if (s.section.last - s.section.first + 1 >= 6) {
      EXPECT_GE(s.loudest_db - s.first_db, 3.0) << "a long section builds from a thinner start";
    }
    if (tunnel(s)) {
      quietest_tunnel = std::min(quietest_tunnel, s.db);
    } else {
      loudest_other = std::max(loudest_other, s.db);
    }
  }
  EXPECT_GE(quietest_tunnel, loudest_other + 0.5) << "the tunnels are the climax";
}

}  // namespace
}  // namespace halcyone::content
