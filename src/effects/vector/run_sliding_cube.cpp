/*
 * Tiles a small picture over the screen, slides a rotating cube in over it and ends on white. The
 * picture is read straight into the middle of the background, where the tiling step expects it,
 * and is faded in before the cube appears. Each frame starts from a new copy of that background,
 * and walked samples become small blocks coloured from it through a cursor that links one block to
 * the next.
 */
#include "effects/vector/run_sliding_cube.hpp"

#include <algorithm>

#include "effects/vector/walk_quad.hpp"
#include "services/conventional.hpp"
#include "services/music_position.hpp"

namespace halcyone {

namespace {

constexpr std::uint16_t kFrameParagraphs = 4'000;
constexpr std::uint8_t kEndOrder = 10;
constexpr Pivot kPivot{160, 100, 100};
constexpr Perspective kPerspective{160, 100, -100};
constexpr int kPictureSide = 100;

constexpr WalkParams kCubeWalk{
    .edges = EdgeForm::depth,
    .row_beyond_d = true,
    .accumulator_start = 10,
    .row_reset = {.x = true, .y = true, .third = false, .texture = false},
    .cross_terms = true,
    .third = ThirdChannel::depth,
};

}  // namespace

const std::array<Quad, 6> kSlidingCubeModel = {{
    {{Vertex{110, 50, 50}, Vertex{210, 50, 50}, Vertex{210, 150, 50}, Vertex{110, 150, 50}}},
    {{Vertex{110, 50, 50}, Vertex{110, 50, 150}, Vertex{110, 150, 150}, Vertex{110, 150, 50}}},
    {{Vertex{110, 50, 150}, Vertex{210, 50, 150}, Vertex{210, 150, 150}, Vertex{110, 150, 150}}},
    {{Vertex{210, 50, 50}, Vertex{210, 50, 150}, Vertex{210, 150, 150}, Vertex{210, 150, 50}}},
    {{Vertex{110, 50, 50}, Vertex{110, 50, 150}, Vertex{210, 50, 150}, Vertex{210, 50, 50}}},
    {{Vertex{110, 150, 50}, Vertex{110, 150, 150}, Vertex{210, 150, 150}, Vertex{210, 150, 50}}},
}};

// Plotting subtracts the depth in 8 bits, so low samples wrap into this half of the palette:
// sample 0 at z = 10 gives 246, which is grey 59, and at z = 75 gives 181, grey 26. Nearer parts
// come out lighter.
void apply_grey_ramp(Palette& palette) {
  for (int i = 0; i < 128; ++i) {
    const auto grey = static_cast<std::uint8_t>(i / 2);
    const std::size_t at = static_cast<std::size_t>(128 + i) * 3;
    palette[at] = palette[at + 1] = palette[at + 2] = grey;
  }
}

void tile_background(std::span<std::uint8_t> background) {
  if (background.size() < kFrameBytes) return;
  std::uint8_t* const bg = background.data();
  const auto copy = [&](int row, int from, int to, int count) {
    std::copy_n(bg + row * kScreenWidth + from, count, bg + row * kScreenWidth + to);
  };
  for (int row = 50; row < 150; ++row) {
    copy(row, 110, 10, kPictureSide);
    copy(row, 110, 210, kPictureSide);
    copy(row, 110, 310, 10);
    copy(row, 200, 0, 10);
  }
  // The rows must already be filled across. With a period of 100 rows, row 0 matches row 100 and
  // row 150 matches row 50.
  std::copy_n(bg + 100 * kScreenWidth, 50 * kScreenWidth, bg);
  std::copy_n(bg + 50 * kScreenWidth, 50 * kScreenWidth, bg + 150 * kScreenWidth);
}

void plot_cube_block(std::span<std::uint8_t> frame, std::span<const std::uint8_t> background,
                     std::int16_t x, std::int16_t y, std::int16_t z, std::uint16_t& cursor) {
  const std::uint8_t sample = cursor < background.size() ? background[cursor] : 0;
  const auto colour = static_cast<std::uint8_t>(sample - static_cast<std::uint8_t>(z));
  // Only the near part of the cube shows; negative depths compare as large.
  if (static_cast<std::uint16_t>(z) > 75 || x < 4 || x > 316) return;
  // Only rows need clipping: x from 4 to 316 keeps the three columns within 3 to 317.
  for (int row = y - 1; row <= y + 1; ++row) {
    if (row < 0 || row >= kScreenHeight) continue;
    std::fill_n(frame.data() + row * kScreenWidth + x - 1, 3, colour);
  }
  // The next block takes its colour from just right of this one's bottom row: x = 160, y = 100
  // gives 101 * 320 + 162 = 32482. Samples that are not drawn leave the cursor alone.
  cursor = static_cast<std::uint16_t>((y + 1) * kScreenWidth + x + 2);
}

void draw_sliding_cube(std::span<std::uint8_t> frame, std::span<const std::uint8_t> background,
                       const Angles& angles, std::int16_t slide, std::uint16_t& cursor) {
  copy_frame(background, frame);
  std::array<Quad, 6> working;
  const std::int16_t shift = wrap16(slide - 210);
  transform_vertices(kSlidingCubeModel, working, kPivot, angles, [&](Vertex& v) {
    // Projecting before the shift keeps the slide from altering the perspective. A point projected
    // to x = 160 lands at -50 for slide 0 and at 150 for slide 200.
    project(v, kPerspective);
    v.x = wrap16(v.x + shift);
  });
  sort_quads(working);
  // The block writer does not check the frame's size, so a short frame has to stop here.
  if (frame.size() < kFrameBytes) return;
  // The two farthest faces are hidden behind the others.
  for (std::size_t k = 2; k < working.size(); ++k) {
    const Quad& q = working[k];
    // Each face restarts the cursor at a corner's y, used as a plain offset: 80 means column 80 of
    // the top row.
    cursor = static_cast<std::uint16_t>(q.a().x > q.b().x ? q.a().y : q.b().y);
    walk_quad(q, kCubeWalk, [&](const WalkPoint& p) {
      plot_cube_block(frame, background, p.x, p.y, p.z, cursor);
    });
  }
}

void advance_cube_angles(Angles& angles) {
  const auto step = [](std::uint16_t& a, int by) {
    a = static_cast<std::uint16_t>(a + by);
    if (a >= 359) a = static_cast<std::uint16_t>(a - 360);
  };
  step(angles.x, 4);
  step(angles.y, 3);
  step(angles.z, 2);
}

void run_sliding_cube(pc::Pc& pc, std::uint16_t stream) {
  DosBlock frame_block(pc, kFrameParagraphs, "frame");
  DosBlock background_block(pc, kFrameParagraphs, "tiled background");
  const auto frame = frame_block.bytes(kFrameBytes);
  const auto background = background_block.bytes(kFrameBytes);

  std::array<std::uint8_t, 5> header{};
  Palette target{};
  pc.files().read(stream, header);  // width, height and a flag byte: not needed
  pc.files().read(stream, target);
  for (int i = 0; i < kPictureSide; ++i) {
    pc.files().read(
        stream,
        background.subspan(static_cast<std::size_t>(50 + i) * kScreenWidth + 110, kPictureSide));
  }
  apply_grey_ramp(target);
  tile_background(background);
  copy_frame(background, frame);
  present_frame(pc, frame);  // shown under whatever palette the previous effect left
  Palette working;
  working.fill(63);
  fade_toward(pc, working, target, TowardRule::down, 100);

  Angles angles;
  std::uint16_t cursor = 0;
  std::int16_t slide = 0;
  const auto draw = [&] {
    draw_sliding_cube(frame, background, angles, slide, cursor);
    present_frame(pc, frame);
    advance_cube_angles(angles);
  };
  // Slide in over 40 frames, unless the music is exactly at the end order already.
  for (std::int16_t counter = 0;; counter = wrap16(counter + 5)) {
    // Counters 0 to 195 draw the 40 frames; 200 only sets the final slide, which the loop below
    // draws.
    if (counter == 200) {
      slide = 200;
      break;
    }
    slide = counter;
    draw();
    // Only an exact match stops the slide, so music already past order 10 lets it run to the end.
    // A match leaves the cube where it is for the one frame still drawn below.
    if (music_position(pc).order == kEndOrder) break;
  }
  do {
    draw();
  } while (music_position(pc).order < kEndOrder);

  frame_block.free();
  background_block.free();
  fade_to_white(pc, target, WhiteRule::clamped_step_of_3, 100);
}

}  // namespace halcyone
