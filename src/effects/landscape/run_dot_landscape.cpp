/*
 * Flies over a height and colour map and draws map cells as pairs of dots. The perspective
 * divisions are done once, in two tables that landscape_view turns into screen positions, so a
 * frame costs little more than lookups. Setup has a fixed order: the tables are filled, the maps
 * and palette read, and the view built from them. The loop then clears, draws and copies a frame
 * and moves the scroll row on, which is the one input that differs between frames.
 */
#include "effects/landscape/run_dot_landscape.hpp"

#include <algorithm>

#include "services/conventional.hpp"
#include "services/screen.hpp"
#include "services/music_position.hpp"

namespace halcyone {

namespace {

constexpr std::uint16_t kFrameParagraphs = 4'096;
constexpr std::uint16_t kTableParagraphs = 2'048;
constexpr std::uint8_t kEndOrder = 40;

// Joins the two bytes low first and only then takes the word as signed: FE FF gives 0xFFFE, which
// is -2.
std::int16_t table_word(std::span<const std::uint8_t> table, int index) {
  const auto lo = table[static_cast<std::size_t>(2 * index)];
  const auto hi = table[static_cast<std::size_t>(2 * index + 1)];
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
}

void put_word(std::span<std::uint8_t> table, int index, std::int16_t value) {
  const auto v = static_cast<std::uint16_t>(value);
  table[static_cast<std::size_t>(2 * index)] = static_cast<std::uint8_t>(v);
  table[static_cast<std::size_t>(2 * index + 1)] = static_cast<std::uint8_t>(v >> 8);
}

template <typename Entry>
void fill_table(std::span<std::uint8_t> table, Entry entry) {
  // A table that is too short stays untouched, and landscape_view turns it down by the same size.
  if (table.size() < kLandscapeTableBytes) return;
  for (int r = 0; r < 128; ++r) {
    for (int k = 0; k < 128; ++k) put_word(table, r * 128 + k, entry(r, k));
  }
}

}  // namespace

// k must stay below 128, or the divisor reaches zero. Within 0..127 the largest result is 200 * 64
// / 1 = 12,800, which fits the 16-bit word.
std::int16_t lateral_table_entry(int r, int k) {
  // C++ division truncates toward zero, as the 32/16-bit signed divide does.
  return static_cast<std::int16_t>(std::int32_t{200} * (64 - r) /
                                   static_cast<std::int16_t>(128 - k));
}

std::int16_t elevation_table_entry(int e, int k) {
  return static_cast<std::int16_t>(std::int32_t{200} * (120 - e) /
                                   static_cast<std::int16_t>(328 - k));
}

void fill_lateral_table(std::span<std::uint8_t> table) { fill_table(table, lateral_table_entry); }
void fill_elevation_table(std::span<std::uint8_t> table) {
  fill_table(table, elevation_table_entry);
}

// The result is the e of the elevation table, so it must stay below 128. A larger index gives a
// smaller y, so high ground is drawn higher up.
int landscape_height_index(std::uint8_t height) { return std::max(height - 150, 3); }

// The step past 255 goes to 0 and not to 258 - 256 = 2, so each round of 86 frames shows the same
// scroll rows.
std::uint16_t landscape_next_scroll(std::uint16_t row) {
  const auto next = static_cast<std::uint16_t>(row + 3);
  return next > 255 ? std::uint16_t{0} : next;
}

std::unique_ptr<LandscapeView> landscape_view(std::span<const std::uint8_t> lateral,
                                              std::span<const std::uint8_t> elevation,
                                              std::span<const std::uint8_t> heights,
                                              std::span<const std::uint8_t> colours) {
  auto view = std::make_unique<LandscapeView>();
  LandscapeView& v = *view;
  v.complete = lateral.size() >= kLandscapeTableBytes && elevation.size() >= kLandscapeTableBytes &&
               heights.size() >= kLandscapeMapBytes && colours.size() >= kLandscapeMapBytes;
  // An incomplete view is still an object that can be passed on: draw_dot_landscape tests the flag
  // and leaves the frame as it is.
  if (!v.complete) return view;
  // 16-bit sums compared unsigned: a negative coordinate fails with the too-large ones.
  for (int o = 0; o < 127; ++o) {
    v.column_start[static_cast<std::size_t>(o)] = static_cast<std::uint32_t>(v.dots.size());
    // Taking table row 126 - o makes x grow with the column: x = 160 + 200 (o - 62) / (i + 1).
    // Column 62 stays at x 160 at every depth, while column 0 comes in to 160 - 96 = 64 at depth
    // 127.
    const int r = 126 - o;
    for (int i = 0; i < kLandscapeDepth; ++i) {
      const auto x = static_cast<std::uint16_t>(160 + table_word(lateral, r * 128 + 127 - i));
      // 318 is the last x that leaves room for the second dot at x + 1. At depth 0 only column 62
      // passes; its neighbours fall at -40 and 360.
      if (x <= 318) v.dots.push_back({static_cast<std::uint8_t>(i), x});
    }
  }
  // The closing entry lets the drawing read the end of column 126 as column_start[o + 1], like
  // that of the columns before it.
  v.column_start[127] = static_cast<std::uint32_t>(v.dots.size());
  for (int i = 0; i < kLandscapeDepth; ++i) {
    for (int e = 0; e < 128; ++e) {
      // The flat floor, index 3, first shows at depth 36, where 200 * 117 / 237 = 98 gives y 198.
      // At depth 35 the quotient is 99, and y 199 is off the screen.
      const auto y = static_cast<std::uint16_t>(100 + table_word(elevation, e * 128 + 127 - i));
      v.row_offset[static_cast<std::size_t>(i * 128 + e)] =
          y <= 198 ? static_cast<std::uint16_t>(y * kScreenWidth) : LandscapeView::kOffScreen;
    }
  }
  for (std::size_t row = 0; row < kLandscapeRows; ++row) {
    for (std::size_t o = 0; o < kLandscapeColumns; ++o) {
      const std::size_t cell = row * kLandscapeColumns + o;
      // The cell at row 2, column 5 moves from 2 * 128 + 5 = 261 to 5 * 256 + 2 = 1,282.
      v.height_index[o * kLandscapeRows + row] =
          static_cast<std::uint8_t>(landscape_height_index(heights[cell]));
      v.colour[o * kLandscapeRows + row] = colours[cell];
    }
  }
  return view;
}

void draw_dot_landscape(std::span<std::uint8_t> frame, const LandscapeView& view,
                        std::uint16_t scroll) {
  if (frame.size() < kFrameBytes || !view.complete) return;
  // Columns left to right, and within a column nearest row first, so farther dots land last.
  for (std::size_t o = 0; o < 127; ++o) {
    const std::uint8_t* const heights = view.height_index.data() + o * kLandscapeRows;
    const std::uint8_t* const colours = view.colour.data() + o * kLandscapeRows;
    const std::uint32_t end = view.column_start[o + 1];
    for (std::uint32_t d = view.column_start[o]; d < end; ++d) {
      const LandscapeView::Dot dot = view.dots[d];
      // The remainder joins the map's end to its start: scroll 255 and depth 127 give 382, which
      // is map row 126.
      const std::size_t row = (scroll + dot.depth) % kLandscapeRows;
      const std::uint16_t offset = view.row_offset[std::size_t{dot.depth} * 128 + heights[row]];
      if (offset != LandscapeView::kOffScreen) {
        const std::size_t at = std::size_t{offset} + dot.x;
        frame[at] = colours[row];
        frame[at + 1] = colours[row];
      }
    }
  }
}

// Builds a whole view for a single frame, which is why the running effect keeps one view and calls
// the other overload.
void draw_dot_landscape(std::span<std::uint8_t> frame, std::span<const std::uint8_t> lateral,
                        std::span<const std::uint8_t> elevation,
                        std::span<const std::uint8_t> heights,
                        std::span<const std::uint8_t> colours, std::uint16_t scroll) {
  draw_dot_landscape(frame, *landscape_view(lateral, elevation, heights, colours), scroll);
}

void run_dot_landscape(pc::Pc& pc, std::uint16_t stream) {
  DosBlock frame(pc, kFrameParagraphs, "landscape frame");
  DosBlock lateral(pc, kTableParagraphs, "landscape tables");
  DosBlock elevation(pc, kTableParagraphs, "landscape tables");
  DosBlock heights(pc, kTableParagraphs, "landscape map");
  DosBlock colours(pc, kTableParagraphs, "landscape map");
  fill_lateral_table(lateral.bytes());
  fill_elevation_table(elevation.bytes());

  // The stream is read in sequence, so heights, colours and palette must be taken in this order.
  pc.files().read(stream, heights.bytes(kLandscapeMapBytes));
  pc.files().read(stream, colours.bytes(kLandscapeMapBytes));
  Palette palette{};
  pc.files().read(stream, palette);
  pc.cli();
  set_palette(pc, palette);
  pc.sti();

  // The view holds its own copy of what it needs, so the loop no longer reads these four blocks;
  // they must be filled before this call.
  const auto view =
      landscape_view(lateral.bytes(), elevation.bytes(), heights.bytes(), colours.bytes());
  std::uint16_t scroll = 0;
  // The order is tested after the frame, so one frame is shown even if order 40 has already come.
  do {
    const auto image = frame.bytes(kFrameBytes);
    clear_frame(image);
    draw_dot_landscape(image, *view, scroll);
    scroll = landscape_next_scroll(scroll);
    copy_frame(pc, image);  // no retrace wait: each frame goes out as soon as it is built
  } while (music_position(pc).order < kEndOrder);

  frame.free();
  lateral.free();
  elevation.free();
  heights.free();
  colours.free();
  clear_screen(pc);
}

}  // namespace halcyone
