/*
 * Checks the dot landscape from its lookup tables up to the whole effect run on a simulated PC.
 * Table words and small helpers come first, then drawing into a plain byte buffer, then full runs
 * fed from a stream and watched through hooks. A dot lands at 160 plus a lateral word across and
 * 100 plus an elevation word down, and the drawing tests work out their pixels from that sum. The
 * full runs end when the music order reaches its mark, so each one sets it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "effects/landscape/run_dot_landscape.hpp"
#include "services/machine.hpp"
#include "services/screen.hpp"

namespace halcyone {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::Machine;
using testing::StreamFile;

// Reads a signed word stored low byte first, 128 words to a row. The bytes FF FF join to 65,535 as
// an int, and the cast makes that -1.
std::int16_t word(const Bytes& table, int r, int k) {
  const std::size_t i = 2 * static_cast<std::size_t>(r * 128 + k);
  return static_cast<std::int16_t>(table[i] | (table[i + 1] << 8));
}

// The lateral values fit (64 - r) * 200 / (128 - k). Row 65 at k = 0 gives -200 / 128 = -1.56, so
// the expected -1 tells truncation from flooring, which would give -2.
TEST(DotLandscapeTables, TruncateTowardZero) {
  Bytes lateral(kLandscapeTableBytes), elevation(kLandscapeTableBytes);
  fill_lateral_table(lateral);
  fill_elevation_table(elevation);
  struct Case {
    const Bytes* table;
    int r, k, value;
  };
  for (const Case& c :
       {Case{&lateral, 65, 0, -1}, Case{&lateral, 127, 127, -12'600},
        Case{&lateral, 0, 127, 12'800}, Case{&lateral, 0, 0, 100}, Case{&elevation, 127, 127, -6},
        Case{&elevation, 3, 0, 71}, Case{&elevation, 3, 127, 116}, Case{&elevation, 105, 0, 9}}) {
    EXPECT_EQ(word(*c.table, c.r, c.k), c.value) << c.r << "," << c.k;
  }
  const auto [lo, hi] =
      std::minmax_element(reinterpret_cast<const std::int16_t*>(lateral.data()),
                          reinterpret_cast<const std::int16_t*>(lateral.data()) + 128 * 128);
  EXPECT_EQ(*lo, -12'600);
  EXPECT_EQ(*hi, 12'800);
  for (int k = 0; k < 128; ++k) {
    EXPECT_EQ(word(lateral, 64, k), 0) << k;  // map column 62: the screen centre at every depth
    EXPECT_EQ(word(elevation, 120, k), 0) << k;
  }
}

TEST(DotLandscape, HeightIndexAndScrollRows) {
  // The samples fit h - 150 held to at least 3: 153 gives 3, 154 gives 4 and 255 gives 105.
  for (const auto& [h, e] : {std::pair{0, 3}, {150, 3}, {153, 3}, {154, 4}, {255, 105}}) {
    EXPECT_EQ(landscape_height_index(static_cast<std::uint8_t>(h)), e) << h;
  }
  std::vector<int> rows{0};
  while (rows.size() < 90)
    rows.push_back(landscape_next_scroll(static_cast<std::uint16_t>(rows.back())));
  EXPECT_EQ(rows[84], 252);
  EXPECT_EQ(rows[85], 255);
  EXPECT_EQ(rows[86], 0);  // not 2: a cycle of 86 frames
  EXPECT_EQ(rows[87], 3);
}

// Tables that send every cell to one spot show which positions are kept: the last cell drawn
// (column 126, farthest row) is the one that stays.
TEST(DotLandscape, ClipsKeepX0To318AndY0To198) {
  struct Case {
    std::int16_t lateral, elevation;
    bool drawn;
  };
  // Each limit is tried on both sides: 160 + 158 = 318 is kept and 319 is not, since a dot also
  // fills the pixel to its right.
  const Case cases[] = {{158, 98, true},  {159, 0, false}, {-160, -100, true},
                        {-161, 0, false}, {0, 99, false},  {0, -101, false}};
  Bytes heights(kLandscapeMapBytes, 0), colours(kLandscapeMapBytes, 0);
  const std::uint16_t scroll = 200;
  const int farthest_row = (scroll + 127) % 256;  // 71
  // This is the one cell with a colour other than 0. If another cell were drawn after it at the
  // same spot, the 9 would be lost and the count below would fail.
  colours[static_cast<std::size_t>(farthest_row * 128 + 126)] = 9;
  for (const auto& c : cases) {
    Bytes lateral(kLandscapeTableBytes), elevation(kLandscapeTableBytes);
    for (std::size_t i = 0; i < lateral.size(); i += 2) {
      lateral[i] = static_cast<std::uint8_t>(c.lateral);
      lateral[i + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(c.lateral) >> 8);
      elevation[i] = static_cast<std::uint8_t>(c.elevation);
      elevation[i + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(c.elevation) >> 8);
    }
    Bytes frame(65'536, 0);
    draw_dot_landscape(frame, lateral, elevation, heights, colours, scroll);
    const int x = 160 + c.lateral;
    const int y = 100 + c.elevation;
    // Counting over the whole buffer also catches a clipped dot that spilled into a neighbouring
    // row.
    EXPECT_EQ(std::count(frame.begin(), frame.end(), 9), c.drawn ? 2 : 0) << x << "," << y;
    if (c.drawn) {
      EXPECT_EQ(frame[static_cast<std::size_t>(y * 320 + x)], 9);
      EXPECT_EQ(frame[static_cast<std::size_t>(y * 320 + x + 1)], 9);
    }
  }
}

// With the real tables: heights pick the elevation row, farther dots overwrite nearer ones, the
// map wraps, and column 127 never shows.
TEST(DotLandscape, DrawsTheWindowInPerspective) {
  Bytes lateral(kLandscapeTableBytes), elevation(kLandscapeTableBytes);
  fill_lateral_table(lateral);
  fill_elevation_table(elevation);
  Bytes heights(kLandscapeMapBytes, 0), colours(kLandscapeMapBytes, 1);
  for (int row = 0; row < 256; ++row) colours[static_cast<std::size_t>(row * 128 + 127)] = 7;
  // Column 62 at the farthest row of scroll 200 (map row 71): a peak at height 255.
  heights[71 * 128 + 62] = 255;
  colours[71 * 128 + 62] = 5;
  Bytes frame(64'000, 0);
  draw_dot_landscape(frame, lateral, elevation, heights, colours, 200);
  EXPECT_EQ(frame[109 * 320 + 160], 5);  // e = 105 at k = 0: y = 109, x = 160
  EXPECT_EQ(frame[109 * 320 + 161], 5);
  // Height 0 picks elevation row 3, whose word at k = 0 is 71, hence y 171. The outermost columns
  // shown lie 96 left and 100 right of 160.
  EXPECT_EQ(frame[171 * 320 + 64], 1);  // the floor's far edge: x 64..260 at y 171
  EXPECT_EQ(frame[171 * 320 + 260], 1);
  EXPECT_EQ(std::count(frame.begin(), frame.begin() + 109 * 320, 0), 109 * 320);  // none higher
  EXPECT_EQ(std::count(frame.begin(), frame.end(), 7), 0);
  EXPECT_EQ(std::count(frame.begin() + 199 * 320, frame.end(), 0), 320);
}

// Builds the stream: 32,768 heights, 32,768 colours and 768 palette bytes, 66,304 in all. The 50
// bytes behind them let the file position reveal a read that goes too far.
struct LandscapeRun {
  LandscapeRun() {
    Bytes data;
    for (int i = 0; i < 32'768; ++i) {  // rolling hills, brighter with height
      const int row = i / 128, col = i % 128;
      data.push_back(static_cast<std::uint8_t>(140 + (row * 5 + col * 3) % 100));
    }
    // Colours run from 1 to 60, so a pixel other than 0 proves that a dot was drawn.
    for (int i = 0; i < 32'768; ++i) data.push_back(static_cast<std::uint8_t>(1 + (i % 128) % 60));
    for (int i = 0; i < 768; ++i)
      palette[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i / 3) % 64);
    data.insert(data.end(), palette.begin(), palette.end());
    data.insert(data.end(), 50, 0xCC);  // the next effect's share
    stream_bytes = data;
  }
  Bytes stream_bytes;
  Palette palette{};
};

TEST(RunDotLandscape, RunsUntilOrder40LeavingRow199BlackAndAClearedScreen) {
  Machine m;
  LandscapeRun fixture;
  StreamFile file(m.pc, fixture.stream_bytes);
  const auto blocks = m.pc.dos_memory().blocks_in_use();
  int frames = 0;
  bool bottom_row_black = true;
  bool content = false;
  // Both flags gather over all refreshes: a single lit pixel in row 199 clears the first for good.
  m.host.refresh_hook = [&](const pc::VgaSnapshot& s) {
    ++frames;
    bottom_row_black &= std::all_of(s.pixels.begin() + 199 * 320, s.pixels.end(),
                                    [](std::uint8_t v) { return v == 0; });
    content |= std::any_of(s.pixels.begin(), s.pixels.end(), [](std::uint8_t v) { return v != 0; });
  };
  // Order 40 is the end mark; setting it after half a second of machine time leaves room for more
  // than 30 frames.
  m.host.time_hook = [&](pc::Nanos now) {
    if (now >= 500'000'000) m.pc.music_position().order = 40;
  };
  run_dot_landscape(m.pc, file.handle());
  EXPECT_EQ(file.position(), 66'304u);
  EXPECT_GT(frames, 30);
  EXPECT_TRUE(content);
  EXPECT_TRUE(bottom_row_black);
  EXPECT_EQ(std::count(m.pc.vga().video_memory().begin(), m.pc.vga().video_memory().end(), 0),
            64'000);
  EXPECT_TRUE(std::equal(fixture.palette.begin(), fixture.palette.end(), m.pc.vga().dac().begin()));
  EXPECT_EQ(m.pc.dos_memory().blocks_in_use(), blocks);
}

// Order 41 shows that being past the mark ends the effect too, not just being equal to it. The
// exact time rules out an extra frame or palette write, as either would add to the sum.
TEST(RunDotLandscape, ShowsExactlyOneFrameWhenTheOrderIsAlreadyReached) {
  Machine m;
  LandscapeRun fixture;
  StreamFile file(m.pc, fixture.stream_bytes);
  m.pc.music_position().order = 41;
  const pc::Nanos start = m.pc.now();
  run_dot_landscape(m.pc, file.handle());
  // One 64,000-byte copy, one clear and one position read; no retrace wait.
  EXPECT_EQ(m.pc.now() - start, 2 * pc::video_write_cost(64'000) + pc::kMusicPositionRead +
                                    768 * pc::kDacPortAccess + pc::kDacPortAccess);
}

}  // namespace
}  // namespace halcyone
