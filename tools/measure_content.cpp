// halcyone-measure: the figures docs/content.md quotes, from the generators themselves.
#include <cstdio>
#include <algorithm>
#include <string_view>
#include <vector>

#include "content/bordered_animation.hpp"
#include "content/closing_animation.hpp"
#include "content/landscape_maps.hpp"
#include "content/lens_animation.hpp"
#include "content/word_texture.hpp"
#include "content/light_paths.hpp"
#include "content/music/compose.hpp"
#include "measure/viewer_figures.hpp"

namespace {

using namespace halcyone;

// The serialised path is a temporary passed as a span; it lives until the measuring call has
// returned, and the figures keep no reference to it. The frame count is left at its default, the
// effect's length in the demo.
void print_logo() {
  const auto f = measure::measure_logo(content::serialise(content::make_logo_light_path()));
  std::printf("logo: %d frames, median %d pixels lit, %d at colour 128 or brighter; "
              "%d of %d seconds without a whole letter readably lit; %d of %d frames with a "
              "letter facing the viewer light it\n",
              f.frames, f.median_lit, f.median_bright, f.dark_seconds, f.seconds, f.facing_lit,
              f.facing_frames);
}

void print_cube() {
  const auto f = measure::measure_lit_cube(content::make_bordered_animation(),
                                           content::serialise(content::make_cube_light_path()));
  std::printf("lit cube: %d frames, median %d pixels brightened by the light, %.0f %% of the "
              "cube; %d frames with a quarter of it in bank 4 or brighter; %.0f %% of the "
              "texture's texels in runs of one or two\n",
              f.frames, f.median_lit, 100.0 * f.median_share, f.flooded_frames, 100.0 * f.thin_share);
}

// Measures the real texture and then an artificial one through the same function, so the second
// brightness is a ceiling under identical motion and coverage rules.
void print_words() {
  const auto f = measure::measure_word_cards(content::make_word_texture());
  // The most the cards could give: every word's rectangle in the brightest colour, no letters.
  std::vector<std::uint8_t> plates(content::kWordTextureWidth * content::kWordTextureHeight, 0);
  // The words are stacked, each taking kWordRows rows from the left edge. Only the word's own
  // width is filled, and the rest of the row stays 0, so the ceiling does not credit area that no
  // word occupies.
  for (std::size_t k = 0; k < content::kWordWidths.size(); ++k) {
    for (int y = 0; y < content::kWordRows; ++y) {
      const auto row = (static_cast<std::size_t>(k) * content::kWordRows + static_cast<std::size_t>(y)) *
                       content::kWordTextureWidth;
      std::fill_n(plates.begin() + static_cast<std::ptrdiff_t>(row), content::kWordWidths[k], std::uint8_t{3});
    }
  }
  const auto ceiling = measure::measure_word_cards(plates);
  std::printf("word cards: %d frames of the exchanges, median brightness %.2f of 255 (blank "
              "plates of the brightest colour: %.2f)\n",
              f.frames, f.median_brightness, ceiling.median_brightness);
}

void print_landscape() {
  // The maps are held in a local because the measurement receives only spans into them.
  const auto maps = content::make_landscape_maps();
  const auto f = measure::measure_landscape(maps.heights, maps.colours, maps.palette);
  std::printf("landscape: %d of %d cells at height 255 (%.2f %%), highest %d; dots reach row %d; "
              "%.0f %% of rows 109..170 dotted; %.0f %% of hill cells steep; slopes %+.1f "
              "brighter than flats\n",
              f.at_top, f.cells, 100.0 * f.at_top / f.cells, f.highest, f.top_row,
              100.0 * f.hill_fill, 100.0 * f.steep_share, f.slope_contrast);
}

// The part of the frames a lens passes over: the lens centre swings over screen x 100..220,
// y 96..147 (closing: 60..260, 68..147) with a radius of 40 rows, about 50 columns, and frames
// are shown doubled.
constexpr measure::Region kLensPath{25, 28, 135, 93};
// Both regions are the swing widened by the lens radius and then halved. Here x runs from 60 - 50
// = 10 to 260 + 50 = 310, giving 5 and 155; y runs from 68 - 40 = 28 to 147 + 40 = 187, giving 14
// and 93. A change to the swing or radius must be carried over by hand.
constexpr measure::Region kClosingLensPath{5, 14, 155, 93};

void print_lens_detail() {
  const auto a = content::make_lens_animation();
  const auto f = measure::measure_detail(a, content::kLensShownFrames, kLensPath);
  // Indexes the per-frame results directly, so the animation must have at least kLensShownFrames
  // frames; measure_detail returns fewer entries for a shorter one.
  const auto last = static_cast<std::size_t>(content::kLensShownFrames - 1);
  std::printf("lens animation: the last frame, which the lens explores, has %d edges where the "
              "lens goes (%d in all); the richest frame there is %d with %d\n",
              f.region_edges[last], f.edges[last], f.richest,
              f.region_edges[static_cast<std::size_t>(f.richest)]);
  const auto c = content::make_closing_animation();
  auto g = measure::measure_detail(c, static_cast<int>(c.frames.size()), kClosingLensPath);
  // Sorting breaks the link between index and frame number, so richest no longer points at its
  // count afterwards. Only the median is read from here on, and that needs at least one frame.
  std::sort(g.region_edges.begin(), g.region_edges.end());
  std::printf("closing animation: median %d edges a frame where the lens goes\n",
              g.region_edges[g.region_edges.size() / 2]);
}

// Prints the whole piece, then each order, then each section. The number of orders should reach
// the last one named in the sections; sections that were never reached are not printed.
void print_music(const char* name, const std::vector<std::uint8_t>& module, int orders,
                 std::span<const measure::Section> sections) {
  const auto f = measure::measure_music(module, orders);
  // On an empty list both iterators equal the end and must not be read, which is why the arguments
  // below test for empty first.
  const auto [quiet, loud] = std::minmax_element(f.order_db.begin(), f.order_db.end());
  std::printf("%s: %.1f s, left %.2f dB, right %.2f dB (left - right %.2f dB); orders from "
              "%.1f to %.1f dB\n  by order:",
              name, f.seconds, f.left_db, f.right_db, f.left_db - f.right_db,
              f.order_db.empty() ? 0.0 : *quiet, f.order_db.empty() ? 0.0 : *loud);
  for (const double db : f.order_db) std::printf(" %.1f", db);
  std::printf("\n");
  for (const auto& s : measure::music_sections(f, sections)) {
    std::printf("  %-13s orders %2d-%2d: %6.1f dB, left - right %5.2f dB; first %.1f, last %.1f, "
                "loudest %.1f dB\n",
                s.section.name, s.section.first, s.section.last, s.db, s.left_db - s.right_db,
                s.first_db, s.last_db, s.loudest_db);
  }
}

}  // namespace

// The first argument picks one report, and without it all are printed in a fixed order. A name
// that matches none prints nothing and still returns 0.
int main(int argc, char** argv) {
  const std::string_view what = argc > 1 ? argv[1] : "all";
  const bool all = what == "all";
  if (all || what == "logo") print_logo();
  if (all || what == "cube") print_cube();
  if (all || what == "words") print_words();
  if (all || what == "landscape") print_landscape();
  if (all || what == "lens") print_lens_detail();
  if (all || what == "music") {
    // The count is one more than the last section's final order: orders 0 to 51 make 52 here, and
    // the credits' 0 to 39 make 40 below.
    print_music("module 1", content::compose_module_1(), 52, measure::kModule1Sections);
    constexpr measure::Section kCredits[] = {{"credits", 0, 39}};
    print_music("module 2", content::compose_module_2(), 40, kCredits);
  }
  return 0;
}
