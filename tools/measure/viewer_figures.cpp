/*
 * Replays the demo's visual effects into memory and its music into a sample buffer, then reduces
 * the results to medians, shares and decibel levels. The drawn measurements clear a frame, call
 * the effect's own drawing function, count or weigh the pixels, and only then step the angles or
 * scroll, so the figures follow the effect's sequence from its start. Angles, path indexes and
 * scroll positions are locals, and each call begins again from the first frame. Edge counting
 * reads recorded frames directly, and the section levels are regrouped from the per-order energies
 * that the music measurement returns.
 */
#include "measure/viewer_figures.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "effects/landscape/run_dot_landscape.hpp"
#include "effects/vector/run_lit_cube.hpp"
#include "effects/vector/run_spotlit_logo.hpp"
#include "effects/vector/run_word_cards.hpp"
#include "music/module_source.hpp"
#include "services/screen.hpp"

namespace halcyone::measure {
namespace {

// Turns a mean square, where full scale is 1, into decibels. The floor of 1e-12 keeps silence
// finite at -120 dB instead of taking the logarithm of zero; a mean square of 0.25 gives about
// -6.0 dB.
double db(double mean_square) { return 10 * std::log10(std::max(mean_square, 1e-12)); }

// Takes its vector by value because nth_element reorders it. An even count yields the upper of the
// two middle values, so {1, 2, 3, 4} gives index 2, which is 3; an empty vector gives 0.
int median(std::vector<int> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// The model's bars: fronts first, then the same bars at the back, then the sides. A letter is
// the run of bars between two of these starts.
constexpr std::array<std::size_t, 4> kLetterBars{0, 3, 7, 9};
constexpr Pivot kLogoPivot{160, 100, 200};
constexpr int kReadableDistance = 159;  // colour 96 and brighter: a clear grey on black
constexpr double kFacing = 0.6;         // the face shows at least 60 % of its area

// Compares the projected area of a face with its area in the model. The cross product of the two
// sides that meet at corner a gives the area, and its absolute value makes winding irrelevant. A
// model face without area in x and y gives 0, which avoids a division by zero.
double facing(const Quad& q, const Quad& model) {
  const auto cross = [](const Quad& f) {
    const double ux = f.b().x - f.a().x, uy = f.b().y - f.a().y;
    const double vx = f.d().x - f.a().x, vy = f.d().y - f.a().y;
    return std::abs(ux * vy - uy * vx);
  };
  const double area = cross(model);
  return area > 0 ? cross(q) / area : 0;
}

// A letter reads when the face toward the viewer shows most of its area and the light reaches
// every corner of it (the shade falls evenly with distance, so no point of a bar is darker than
// its darkest corner).
// Whether the letter's face toward the viewer shows most of its area, and then whether the
// light reaches every corner of it.
struct LetterView {
  bool facing = false;
  bool lit = false;
};
// Bars first to last - 1 form the letter, and the same bar at the back sits nine places further
// on, so the working span must hold both sets. The early returns mean that lit is never true
// unless facing is true as well.
LetterView letter_view(std::span<const Quad> working, std::size_t first, std::size_t last,
                       const Vertex& light) {
  const std::size_t back = kLetterBars.back();
  double front_z = 0, back_z = 0;
  for (std::size_t b = first; b < last; ++b) {
    for (int c = 0; c < 4; ++c) {
      front_z += working[b].corner[static_cast<std::size_t>(c)].z;
      back_z += working[b + back].corner[static_cast<std::size_t>(c)].z;
    }
  }
  // Both sums cover the same number of corners, so comparing them compares mean depths without a
  // division. The smaller z counts as nearer, and a tie takes the front. One choice serves the
  // whole letter, so its bars are never judged on different sides.
  const std::size_t face = front_z <= back_z ? 0 : back;
  LetterView view;
  for (std::size_t b = first; b < last; ++b) {
    if (facing(working[b + face], kLogoModel[b + face]) < kFacing) return view;
  }
  view.facing = true;
  for (std::size_t b = first; b < last; ++b) {
    for (const Vertex& v : working[b + face].corner) {
      // The distance is the sum of the three axis differences, not a straight line. Offsets of 60,
      // 50 and 49 add up to 159 and still pass; one unit more on any axis fails the whole letter.
      const int d = std::abs(v.x - light.x) + std::abs(v.y - light.y) + std::abs(v.z - light.z);
      if (d > kReadableDistance) return view;
    }
  }
  view.lit = true;
  return view;
}

}  // namespace

// Draws each frame for the pixel counts and transforms the same model separately for the letter
// test. Both use the same angles and light, so the angles may only advance after both are done.
LogoFigures measure_logo(std::span<const std::uint8_t> light_path, int frames) {
  LogoFigures f;
  f.frames = frames;
  std::vector<int> lit, bright;
  std::vector<std::uint8_t> frame(kFrameBytes);
  std::array<Quad, kLogoQuads> working;
  std::uint16_t index = 0;
  Angles angles;
  bool readable_this_second = false;
  for (int k = 0; k < frames; ++k) {
    const Vertex light = next_path_entry(light_path, index);
    std::fill(frame.begin(), frame.end(), std::uint8_t{0});
    draw_spotlit_logo(frame, angles, light);
    lit.push_back(static_cast<int>(std::count_if(frame.begin(), frame.end(),
                                                 [](std::uint8_t c) { return c > 0; })));
    bright.push_back(static_cast<int>(std::count_if(frame.begin(), frame.end(),
                                                    [](std::uint8_t c) { return c >= 128; })));
    transform_vertices(kLogoModel, working, kLogoPivot, angles);
    bool facing_now = false, lit_now = false;
    // Adjacent entries of kLetterBars bound one letter, giving bars 0-2, 3-6 and 7-8. One
    // qualifying letter is enough for the frame, and the letter that is lit need not be the only
    // one that faces the viewer.
    for (std::size_t l = 0; l + 1 < kLetterBars.size(); ++l) {
      const LetterView v = letter_view(working, kLetterBars[l], kLetterBars[l + 1], light);
      facing_now |= v.facing;
      lit_now |= v.lit;
    }
    readable_this_second |= lit_now;
    f.facing_frames += facing_now ? 1 : 0;
    f.facing_lit += lit_now ? 1 : 0;
    // Only complete groups of 70 frames are judged. With 984 frames that makes 14 seconds, and the
    // last 4 frames count towards the medians but towards no second.
    if ((k + 1) % 70 == 0) {
      ++f.seconds;
      f.dark_seconds += readable_this_second ? 0 : 1;
      readable_this_second = false;
    }
    advance_logo_angles(angles);
  }
  f.median_lit = median(lit);
  f.median_bright = median(bright);
  return f;
}

// Needs at least one recorded frame, because the texture is chosen by a remainder over their
// count. The cube is drawn first for the light figures; the texture itself is then examined
// without any drawing.
CubeFigures measure_lit_cube(const content::Animation& recorded,
                             std::span<const std::uint8_t> light_path, int frames) {
  CubeFigures f;
  f.frames = frames;
  LightPath path{};
  // Copies no more than both sides can hold: a longer input is cut off, and a shorter one leaves
  // the remaining entries at zero.
  std::copy_n(light_path.begin(), std::min(light_path.size(), path.size()), path.begin());
  std::vector<int> lit;
  std::vector<double> share;
  std::vector<std::uint8_t> image(kFrameBytes);
  std::uint16_t index = 0;
  Angles angles;
  for (int k = 0; k < frames; ++k) {
    const Vertex light = next_light(path, index);
    std::fill(image.begin(), image.end(), std::uint8_t{0});
    const auto& texels = recorded.frames[static_cast<std::size_t>(k) % recorded.frames.size()];
    draw_lit_cube(image, texels, angles, light);
    int brighter = 0, cube = 0, bright = 0;
    for (const std::uint8_t c : image) {
      if (c == 0 || c == 255) continue;  // the ground and the light's cross
      ++cube;
      brighter += c >= 32 ? 1 : 0;
      bright += c >= 128 ? 1 : 0;
    }
    // Multiplying by 4 keeps the quarter test in whole numbers: 250 bright pixels out of 1000 just
    // count. The second condition keeps a frame without cube pixels from passing as 0 >= 0.
    f.flooded_frames += 4 * bright >= cube && cube > 0 ? 1 : 0;
    lit.push_back(brighter);
    share.push_back(cube > 0 ? static_cast<double>(brighter) / cube : 0.0);
    advance_lit_cube_angles(angles);
  }
  // A walk step covers about 1.3 texels, so a run of one or two texels comes and goes as the
  // cube turns: speckle.
  long thin = 0, texels = 0;
  const int w = recorded.width, h = recorded.height;
  for (const auto& px : recorded.frames) {
    const auto at = [&](int x, int y) { return px[static_cast<std::size_t>(y) * w + x]; };
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        int across = 1, down = 1;
        for (int d = 1; d <= 2; ++d) {
          across += (x - d >= 0 && at(x - d, y) == at(x, y)) + (x + d < w && at(x + d, y) == at(x, y));
          down += (y - d >= 0 && at(x, y - d) == at(x, y)) + (y + d < h && at(x, y + d) == at(x, y));
        }
        // Either direction is enough, and a texel thin both ways still counts once. A vertical
        // line one texel wide has a long run down but only itself across, so it is thin.
        thin += (across < 3 || down < 3) ? 1 : 0;
        ++texels;
      }
    }
  }
  f.thin_share = texels > 0 ? static_cast<double>(thin) / texels : 0.0;
  f.median_lit = median(lit);
  std::nth_element(share.begin(), share.begin() + static_cast<std::ptrdiff_t>(share.size() / 2),
                   share.end());
  f.median_share = share.empty() ? 0 : share[share.size() / 2];
  return f;
}

// Looks at no more frames than the animation has, so the vectors may be shorter than the count
// asked for. Indexes into them are frame numbers.
DetailFigures measure_detail(const content::Animation& a, int frames, const Region& region) {
  DetailFigures f;
  const auto differs = [&](std::uint8_t p, std::uint8_t q) {
    int d = 0;
    // Adds the differences of the three colour components, so two palette indexes with the same
    // colour never form an edge. A change of 2 in each component adds up to 6 and is ignored,
    // while 3, 2 and 2 make 7 and count.
    for (int k = 0; k < 3; ++k) d += std::abs(a.palette[p * 3u + k] - a.palette[q * 3u + k]);
    return d > 6;  // a step of a few DAC levels is a gradient, not an edge
  };
  for (int n = 0; n < frames && n < static_cast<int>(a.frames.size()); ++n) {
    const auto& px = a.frames[static_cast<std::size_t>(n)];
    int all = 0, inside = 0;
    for (int y = 0; y < a.height; ++y) {
      for (int x = 0; x < a.width; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * a.width + x;
        int e = 0;
        // Looking only right and down counts each neighbouring pair once, at most two per pixel.
        // The pair belongs to its left or upper pixel, so one that crosses the region's right or
        // lower border is inside, and one that crosses the left or upper border is not.
        if (x + 1 < a.width && differs(px[i], px[i + 1])) ++e;
        if (y + 1 < a.height && differs(px[i], px[i + a.width])) ++e;
        all += e;
        if (x >= region.x0 && x <= region.x1 && y >= region.y0 && y <= region.y1) inside += e;
      }
    }
    f.edges.push_back(all);
    f.region_edges.push_back(inside);
    // The count was appended just before, so index 0 is valid even on the first frame. The strict
    // comparison keeps the earliest frame on a tie.
    if (inside > f.region_edges[static_cast<std::size_t>(f.richest)]) f.richest = n;
  }
  return f;
}

// Converts the palette to brightness once, then looks up each pixel. The mean covers the whole
// frame, empty ground included, so larger cards raise it as well as brighter ones.
WordCardFigures measure_word_cards(std::span<const std::uint8_t> texture) {
  // The exchanges' faces (top, bottom) and the top card's pose after the fly-in; each exchange
  // lasts about two orders, some 490 frames.
  struct Faces {
    WordCard top, bottom;
  };
  constexpr Faces kExchanges[] = {{{0, 31, 11, 0}, {0, 31, 11, 1430}},
                                  {{0, 31, 11, 0}, {1, 50, 11, 715}},
                                  {{2, 23, 11, 2145}, {0, 31, 11, 2860}},
                                  {{3, 35, 11, 3575}, {4, 63, 11, 4290}}};
  constexpr int kExchangeFrames = 490;
  const Palette palette = word_card_palette();
  std::array<double, 256> shade{};
  for (std::size_t c = 0; c < shade.size(); ++c) {
    const auto level = [&](int k) {
      const int v = palette[c * 3 + static_cast<std::size_t>(k)] & 63;
      // Widens 6 bits to 8 by repeating the top two bits at the bottom, so 63 becomes 255 rather
      // than 252, and 32 becomes 130.
      return (v << 2) | (v >> 4);
    };
    shade[c] = 0.299 * level(0) + 0.587 * level(1) + 0.114 * level(2);
  }
  WordCardFigures f;
  std::vector<double> brightness;
  std::vector<std::uint8_t> frame(kFrameBytes);
  // Declared outside the exchange loop so that the top card keeps turning from one exchange to the
  // next instead of jumping back to 290.
  int angle = 290;
  for (const Faces& e : kExchanges) {
    WordCard top = e.top, bottom = e.bottom;
    top.y_offset = -175;
    top.z_offset = -10;
    for (int n = 0; n < kExchangeFrames; ++n) {
      top.angle = static_cast<std::uint16_t>(angle);
      // The lower card moves from -50 in steps of 5 and stops at 1450 from frame 300 on, for the
      // rest of the exchange.
      bottom.z_offset = static_cast<std::int16_t>(-50 + 5 * std::min(n, 300));
      std::fill(frame.begin(), frame.end(), std::uint8_t{0});
      // The lower card is drawn first so that the top card lands over it where they overlap.
      draw_card(frame, texture, bottom);
      draw_card(frame, texture, top);
      double sum = 0;
      for (const std::uint8_t c : frame) sum += shade[c];
      brightness.push_back(sum / static_cast<double>(frame.size()));
      // Adding 350 modulo 360 turns back by 10 degrees without going negative: 290 becomes 280,
      // and 0 becomes 350. A full turn takes 36 frames.
      angle = (angle + 350) % 360;
    }
  }
  f.frames = static_cast<int>(brightness.size());
  std::nth_element(brightness.begin(),
                   brightness.begin() + static_cast<std::ptrdiff_t>(brightness.size() / 2),
                   brightness.end());
  f.median_brightness = brightness[brightness.size() / 2];
  return f;
}

// Counts heights over the whole map, draws one scroll cycle for the screen figures, then compares
// map cells for steepness and light. The heights and colours must both cover every row and column
// of the map, since the last pass indexes them without a check.
LandscapeFigures measure_landscape(std::span<const std::uint8_t> heights,
                                   std::span<const std::uint8_t> colours,
                                   std::span<const std::uint8_t> palette) {
  LandscapeFigures f;
  f.cells = static_cast<int>(heights.size());
  for (const std::uint8_t h : heights) {
    f.at_top += h == 255 ? 1 : 0;
    f.highest = std::max<int>(f.highest, h);
  }
  std::vector<std::uint8_t> lateral(kLandscapeTableBytes), elevation(kLandscapeTableBytes);
  // Both tables must be filled before the drawing loop, which reads them through the view made
  // below.
  fill_lateral_table(lateral);
  fill_elevation_table(elevation);
  const auto view = landscape_view(lateral, elevation, heights, colours);
  std::vector<int> tops;
  std::vector<double> fills;
  std::vector<std::uint8_t> frame(kFrameBytes);
  constexpr int kBandTop = 109, kBandBottom = 170;
  for (std::uint16_t scroll = 0, n = 0; n < 86; ++n, scroll = landscape_next_scroll(scroll)) {
    std::fill(frame.begin(), frame.end(), std::uint8_t{0});
    draw_dot_landscape(frame, *view, scroll);
    const auto first = std::find_if(frame.begin(), frame.end(), [](std::uint8_t c) { return c != 0; });
    // Pixels are stored row by row, 320 to a row, so the first one that is not zero lies in the
    // highest dotted row. A blank frame would give the row just past the bottom.
    tops.push_back(static_cast<int>((first - frame.begin()) / 320));
    const auto band = std::span(frame).subspan(kBandTop * 320u, (kBandBottom - kBandTop + 1) * 320u);
    fills.push_back(static_cast<double>(std::count_if(band.begin(), band.end(),
                                                      [](std::uint8_t c) { return c != 0; })) /
                    static_cast<double>(band.size()));
  }
  f.top_row = median(tops);
  std::nth_element(fills.begin(), fills.begin() + static_cast<std::ptrdiff_t>(fills.size() / 2), fills.end());
  f.hill_fill = fills[fills.size() / 2];

  // Wraps at the map's edges, so border cells have neighbours too. Adding the size before the
  // remainder keeps it from going negative: row -1 reads the last row. This holds for steps of up
  // to one map size.
  const auto h = [&](int r, int c) {
    return static_cast<int>(heights[static_cast<std::size_t>((r + kLandscapeRows) % kLandscapeRows) * kLandscapeColumns +
                                    static_cast<std::size_t>((c + kLandscapeColumns) % kLandscapeColumns)]);
  };
  const auto luma = [&](std::uint8_t c) {
    const auto level = [&](int k) {
      const int v = palette[c * 3u + static_cast<std::size_t>(k)] & 63;
      return (v << 2) | (v >> 4);
    };
    return 0.299 * level(0) + 0.587 * level(1) + 0.114 * level(2);
  };
  long hills = 0, steep = 0, slopes = 0, flats = 0;
  double slope_light = 0, flat_light = 0;
  for (int r = 0; r < kLandscapeRows; ++r) {
    for (int c = 0; c < kLandscapeColumns; ++c) {
      const int here = h(r, c);
      // Compares the neighbours on either side, so each term spans two cells. Neighbours of 160
      // and 164 in one direction and 170 and 173 in the other give 4 + 3 = 7.
      const int gradient = std::abs(h(r + 1, c) - h(r - 1, c)) + std::abs(h(r, c + 1) - h(r, c - 1));
      const double light = luma(colours[static_cast<std::size_t>(r) * kLandscapeColumns + static_cast<std::size_t>(c)]);
      if (here > 153) {
        ++hills;
        steep += std::abs(h(r + 1, c) - here) > 8 ? 1 : 0;
      }
      // Slopes must be hill cells, but flats may lie at any height. Gradients from 2 to 5, and
      // steeper cells at 153 or below, join neither group, which keeps the two averages distinct.
      if (here > 153 && gradient >= 6) {
        ++slopes;
        slope_light += light;
      } else if (gradient < 2) {
        ++flats;
        flat_light += light;
      }
    }
  }
  f.steep_share = hills > 0 ? static_cast<double>(steep) / static_cast<double>(hills) : 0;
  // Without cells in both groups there is nothing to compare, and the contrast stays 0.
  if (slopes > 0 && flats > 0) {
    f.slope_contrast = slope_light / static_cast<double>(slopes) - flat_light / static_cast<double>(flats);
  }
  return f;
}

// Renders in small chunks and watches the position for a change of order. The count of orders must
// be at least 1, because the overall levels divide by the frames rendered. A module that fails to
// load gives zero levels and empty vectors.
MusicFigures measure_music(std::span<const std::uint8_t> module, int orders) {
  MusicFigures f;
  pc::MusicPosition position;
  music::ModuleSource source(position);
  constexpr int kRate = music::kMaxReplayRate;
  source.set_rate(kRate);
  if (!source.load(module)) return f;
  source.start();
  constexpr std::size_t kChunk = 256;
  std::vector<std::int16_t> out(2 * kChunk);
  double left = 0, right = 0, order_left = 0, order_right = 0;
  std::size_t total = 0, order_frames = 0;
  int order = 0, played = 0;
  // Stores the order's energy per frame and resets the sums. The factor 2 averages the two sides,
  // so a signal on one side alone reads about 3 dB lower here than on its own side.
  const auto close_order = [&] {
    if (order_frames > 0) {
      const auto n = static_cast<double>(order_frames);
      f.order_db.push_back(db((order_left + order_right) / (2.0 * n)));
      f.order_left.push_back(order_left / n);
      f.order_right.push_back(order_right / n);
      f.order_frames.push_back(order_frames);
    }
    order_left = order_right = 0;
    order_frames = 0;
  };
  while (played < orders) {
    source.render(out);
    for (std::size_t i = 0; i < kChunk; ++i) {
      const double l = out[2 * i] / 32768.0, r = out[2 * i + 1] / 32768.0;
      left += l * l;
      right += r * r;
      order_left += l * l;
      order_right += r * r;
    }
    total += kChunk;
    order_frames += kChunk;
    // The position is read only after a chunk, so the whole chunk in which the order changes is
    // credited to the old one. Boundaries can therefore be off by up to 256 frames.
    const int now = position.order.load();
    if (now != order) {
      close_order();
      ++played;
      if (now < order) break;  // back to the start: the piece has ended
      order = now;
    }
  }
  close_order();
  f.seconds = static_cast<double>(total) / kRate;
  f.left_db = db(left / static_cast<double>(total));
  f.right_db = db(right / static_cast<double>(total));
  return f;
}

// Uses order numbers as indexes into vectors kept in play order, which agrees only when the module
// plays its orders in sequence from 0.
std::vector<SectionFigures> music_sections(const MusicFigures& music, std::span<const Section> sections) {
  std::vector<SectionFigures> out;
  for (const Section& s : sections) {
    SectionFigures f{.section = s};
    double left = 0, right = 0, frames = 0;
    f.loudest_db = -120;
    for (int o = s.first; o <= s.last && o < static_cast<int>(music.order_db.size()); ++o) {
      const auto i = static_cast<std::size_t>(o);
      const auto n = static_cast<double>(music.order_frames[i]);
      // Multiplying by the length turns each mean back into a sum, so long orders weigh more. A
      // mean square of 0.25 over 100 frames and silence over 300 give 0.0625, about -12 dB, not an
      // average of decibels.
      left += music.order_left[i] * n;
      right += music.order_right[i] * n;
      frames += n;
      f.loudest_db = std::max(f.loudest_db, music.order_db[i]);
    }
    // A section that starts beyond the orders played is left out, so the result can be shorter
    // than the input. It also guarantees that the lookup of the first order below is in range.
    if (frames == 0) continue;
    f.left_db = db(left / frames);
    f.right_db = db(right / frames);
    f.db = db((left + right) / (2 * frames));
    f.first_db = music.order_db[static_cast<std::size_t>(s.first)];
    // If playing stopped inside the section, the last order actually played stands in for its end.
    f.last_db = music.order_db[static_cast<std::size_t>(std::min<int>(s.last, static_cast<int>(music.order_db.size()) - 1))];
    out.push_back(f);
  }
  return out;
}

}  // namespace halcyone::measure
