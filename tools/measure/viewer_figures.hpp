#pragma once
// Figures that say how the data looks and sounds in the demo: how much of the spot-lit logo the
// light shows, how many landscape cells stand at the top height, how the music is balanced and
// how loud its sections are. halcyone-measure prints them; the content tests hold them to goals.
#include <cstdint>
#include <span>
#include <vector>

#include "content/animation.hpp"

namespace halcyone::measure {

// The logo as the effect draws it, frame by frame from its first, with its own light path.
struct LogoFigures {
  int frames = 0;
  int median_lit = 0;     // pixels above colour 0
  int median_bright = 0;  // pixels at colour 128 or brighter
  int seconds = 0;        // whole seconds of 70 frames
  int dark_seconds = 0;   // seconds in which no frame shows a whole letter readably lit
  int facing_frames = 0;  // frames in which a whole letter faces the viewer
  int facing_lit = 0;     // of those, frames in which such a letter is readably lit
};
inline constexpr int kLogoFrames = 984;  // the logo's frames in the demo, before its fade
LogoFigures measure_logo(std::span<const std::uint8_t> light_path, int frames = kLogoFrames);

// Visible edges: neighbouring pixels (right and below) whose colours differ by more than a faint
// step, counted over the whole frame and over the part a lens explores.
struct Region {
  int x0, y0, x1, y1;  // frame pixels, inclusive
};
struct DetailFigures {
  std::vector<int> edges;         // per frame
  std::vector<int> region_edges;  // per frame, inside the region
  int richest = 0;                // the frame with the most edges inside the region
};
DetailFigures measure_detail(const content::Animation& animation, int frames, const Region& region);

// The lit cube as the effect draws it, textured with the bordered animation's frames in turn.
struct CubeFigures {
  int frames = 0;
  int median_lit = 0;       // pixels the light moves into a brighter bank
  double median_share = 0;  // of the cube's pixels
  double thin_share = 0;    // texels in runs of one or two across or down, which the walk drops
  int flooded_frames = 0;   // frames with a quarter of the cube or more in bank 4 or brighter
};
inline constexpr int kCubeFrames = 2'855;  // the cube's frames in the demo, before its fade
CubeFigures measure_lit_cube(const content::Animation& recorded,
                             std::span<const std::uint8_t> light_path, int frames = kCubeFrames);

// The word cards' exchanges as the effect draws them (the stars left out): the top card turning,
// a new card gliding away under it. Brightness is the mean of a frame's pixels, 0..255.
struct WordCardFigures {
  int frames = 0;
  double median_brightness = 0;
};
WordCardFigures measure_word_cards(std::span<const std::uint8_t> texture);

// The terrain as the effect draws it, over a whole cycle of its 86 scroll rows.
struct LandscapeFigures {
  int cells = 0;
  int at_top = 0;  // cells at height 255
  int highest = 0;
  int top_row = 0;          // the highest screen row a dot reaches, median over the frames
  double hill_fill = 0;     // share of the pixels in rows 109..170 (where hills can stand in front
                            // of the far floor) that carry a dot, median over the frames
  double steep_share = 0;   // hill cells more than 8 height units from the next map row: faces
                            // that the drawing thins into sheets of dots
  double slope_contrast = 0;  // mean brightness (0..255) of slopes less that of flats
};
LandscapeFigures measure_landscape(std::span<const std::uint8_t> heights,
                                   std::span<const std::uint8_t> colours,
                                   std::span<const std::uint8_t> palette);

// A module rendered at the player's own settings (rate, interpolation, stereo separation).
struct MusicFigures {
  double seconds = 0;
  double left_db = 0, right_db = 0;  // RMS over the whole piece, dB below full scale
  std::vector<double> order_db;      // RMS of both sides over each order played, in play order
  // Each order's mean square on either side and its length in frames, for sections.
  std::vector<double> order_left, order_right;
  std::vector<std::size_t> order_frames;
};
MusicFigures measure_music(std::span<const std::uint8_t> module, int orders);

// A stretch of orders that one effect runs over, and how it sounds.
struct Section {
  const char* name;
  int first, last;  // orders, inclusive
};
struct SectionFigures {
  Section section;
  double db = 0;                     // RMS of both sides
  double left_db = 0, right_db = 0;
  double first_db = 0, last_db = 0;  // its first and last order
  double loudest_db = 0;             // its loudest order
};
// Module 1's orders as the effects share them (each effect ends on its order).
inline constexpr Section kModule1Sections[] = {
    {"opening", 0, 2},     {"lens", 3, 4},       {"tiles", 5, 6},      {"sliding cube", 7, 9},
    {"still picture", 10, 11}, {"word cards", 12, 21}, {"bordered", 22, 25}, {"lit cube", 26, 31},
    {"landscape", 32, 39}, {"logo", 40, 41},     {"tunnel 1", 42, 43}, {"tunnel 2", 44, 45},
    {"tunnel 3", 46, 47},  {"closing lens", 48, 51}};
std::vector<SectionFigures> music_sections(const MusicFigures& music, std::span<const Section> sections);

}  // namespace halcyone::measure
