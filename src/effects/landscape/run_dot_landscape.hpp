#pragma once
// The dot landscape: a 256 x 128 height and colour map flown over low, each cell one pair of dots
// in perspective, three map rows nearer every frame, until the music reaches order 40.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "pc/pc.hpp"

namespace halcyone {

inline constexpr int kLandscapeRows = 256;     // map rows, wrapping
inline constexpr int kLandscapeColumns = 128;  // map columns; 0..126 are shown
inline constexpr int kLandscapeDepth = 128;    // map rows in the window
inline constexpr std::uint32_t kLandscapeMapBytes = kLandscapeRows * kLandscapeColumns;
inline constexpr std::uint32_t kLandscapeTableBytes = 128 * 128 * 2;

// LateralTable (r, k) = 200 (64 - r) / (128 - k), ElevationTable (e, k) = 200 (120 - e) / (328 -
// k), both truncated toward zero.
std::int16_t lateral_table_entry(int r, int k);
std::int16_t elevation_table_entry(int e, int k);
// Fills a 32,768-byte table (little-endian words, entry (r, k) at r * 128 + k).
void fill_lateral_table(std::span<std::uint8_t> table);
void fill_elevation_table(std::span<std::uint8_t> table);

// Heights up to 153 are one flat floor at index 3; above it the index is h - 150 (up to 105).
int landscape_height_index(std::uint8_t height);
// 0, 3, ..., 252, 255, 0: the scroll row after `row`.
std::uint16_t landscape_next_scroll(std::uint16_t row);

// The tables and the maps as the drawing reads them, worked out once an effect (none of them
// changes while it runs): for each map column the depths whose dots fall on the screen across
// (with their x); for each depth and height index the offset of the dots' screen row; and the
// maps turned column by column, with the height index in place of the height, so that a column's
// cells lie next to each other.
struct LandscapeView {
  struct Dot {
    std::uint8_t depth;  // i: the map row scroll + i
    std::uint16_t x;
  };
  static constexpr std::uint16_t kOffScreen = 0xFFFF;  // beyond every row offset (up to 63,360)
  std::vector<Dot> dots;                               // column by column
  std::array<std::uint32_t, 128> column_start{};       // column o's dots from column_start[o]
  std::array<std::uint16_t, 128 * 128> row_offset{};   // [depth i][height index e]
  std::array<std::uint8_t, kLandscapeMapBytes> height_index{};  // [column][map row]
  std::array<std::uint8_t, kLandscapeMapBytes> colour{};        // [column][map row]
  bool complete = false;  // every table and map was long enough
};
std::unique_ptr<LandscapeView> landscape_view(std::span<const std::uint8_t> lateral,
                                              std::span<const std::uint8_t> elevation,
                                              std::span<const std::uint8_t> heights,
                                              std::span<const std::uint8_t> colours);

// Draws the window whose nearest map row is `scroll` into `frame` (already cleared): every cell
// as two dots at x, x + 1 of its row, where 0 <= x <= 318 and 0 <= y <= 198.
void draw_dot_landscape(std::span<std::uint8_t> frame, const LandscapeView& view,
                        std::uint16_t scroll);
void draw_dot_landscape(std::span<std::uint8_t> frame, std::span<const std::uint8_t> lateral,
                        std::span<const std::uint8_t> elevation,
                        std::span<const std::uint8_t> heights,
                        std::span<const std::uint8_t> colours, std::uint16_t scroll);

// Reads its 66,304 bytes, runs until order >= 40, clears the screen; the palette stays.
void run_dot_landscape(pc::Pc& pc, std::uint16_t stream);

}  // namespace halcyone
