// halcyone-measure: the figures docs/content.md quotes, from the generators themselves.
#include <cstdio>
#include <algorithm>
#include <string_view>

#include "content/closing_animation.hpp"
#include "content/landscape_maps.hpp"
#include "content/lens_animation.hpp"
#include "content/light_paths.hpp"
#include "content/music/compose.hpp"
#include "measure/viewer_figures.hpp"

namespace {

using namespace halcyone;

void print_logo() {
  const auto f = measure::measure_logo(content::serialise(content::make_logo_light_path()));
  std::printf("logo: %d frames, median %d pixels lit, %d at colour 128 or brighter; "
              "%d of %d seconds without a whole letter readably lit\n",
              f.frames, f.median_lit, f.median_bright, f.dark_seconds, f.seconds);
}

void print_landscape() {
  const auto f = measure::measure_landscape(content::make_landscape_maps().heights);
  std::printf("landscape: %d of %d cells at height 255 (%.2f %%), highest %d\n", f.at_top,
              f.cells, 100.0 * f.at_top / f.cells, f.highest);
}

// The frame a lens explores in the demo and the part of it the lens passes over: the lens centre
// swings over screen x 100..220, y 96..147 (closing: 60..260, 68..147) with a radius of 40 rows,
// about 50 columns; frames are shown doubled.
void print_detail(const char* name, const content::Animation& a, int frames, int explored,
                  const measure::Region& region) {
  const auto f = measure::measure_detail(a, frames, region);
  const auto& r = f.region_edges;
  std::printf("%s: frame %d has %d edges where the lens goes (%d in all); the richest there is "
              "frame %d with %d; first frame %d\n",
              name, explored, r[static_cast<std::size_t>(explored)],
              f.edges[static_cast<std::size_t>(explored)], f.richest,
              r[static_cast<std::size_t>(f.richest)], r.front());
}

void print_music(const char* name, const std::vector<std::uint8_t>& module, int orders) {
  const auto f = measure::measure_music(module, orders);
  const auto [quiet, loud] = std::minmax_element(f.order_db.begin(), f.order_db.end());
  std::printf("%s: %.1f s, left %.2f dB, right %.2f dB (left - right %.2f dB); orders from "
              "%.1f to %.1f dB\n  by order:",
              name, f.seconds, f.left_db, f.right_db, f.left_db - f.right_db,
              f.order_db.empty() ? 0.0 : *quiet, f.order_db.empty() ? 0.0 : *loud);
  for (const double db : f.order_db) std::printf(" %.1f", db);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view what = argc > 1 ? argv[1] : "all";
  const bool all = what == "all";
  if (all || what == "logo") print_logo();
  if (all || what == "landscape") print_landscape();
  if (all || what == "lens") {
    print_detail("lens animation", content::make_lens_animation(), content::kLensShownFrames,
                 content::kLensShownFrames - 1, {25, 28, 135, 93});
    const auto closing = content::make_closing_animation();
    print_detail("closing animation", closing, static_cast<int>(closing.frames.size()), 0,
                 {5, 14, 155, 93});
  }
  if (all || what == "music") {
    print_music("module 1", content::compose_module_1(), 52);
    print_music("module 2", content::compose_module_2(), 40);
  }
  return 0;
}
