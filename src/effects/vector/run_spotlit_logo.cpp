/*
 * Draws a turning solid of flat quads that is lit only by a point light moving along a path read
 * from the stream. The model is built at compile time; each frame transforms a copy of it, sorts
 * the quads, walks them and turns each sample's distance from the light into a grey level. The
 * palette is a grey ramp, so a shade serves directly as a colour index. Angles and path index live
 * outside the loop and carry the motion from frame to frame.
 */
#include "effects/vector/run_spotlit_logo.hpp"

#include <cstdlib>

#include "effects/vector/walk_quad.hpp"
#include "services/conventional.hpp"
#include "services/screen.hpp"
#include "services/music_position.hpp"

namespace halcyone {

namespace {

constexpr std::uint16_t kFrameParagraphs = 4'000;  // exactly 64,000 bytes
constexpr std::uint8_t kEndOrder = 42;
// The middle of the front faces: 160 is halfway through x 60..260, 100 halfway through y 60..140,
// and z is the front plane, so the backs at 220 swing round it 20 units away.
constexpr Pivot kPivot{160, 100, 200};
constexpr std::int16_t kFront = 200;
constexpr std::int16_t kBack = 220;

// x and y start each row from 10 again, while the depth fraction runs on from the column walk.
// With constant row steps (no cross terms), rows of up to 1024 samples share one table of x and y
// offsets.
constexpr WalkParams kLogoWalk{
    .edges = EdgeForm::depth,
    .row_beyond_d = false,
    .accumulator_start = 10,
    .row_reset = {.x = true, .y = true, .third = false, .texture = false},
    .cross_terms = false,
    .third = ThirdChannel::depth,
};

struct Point2 {
  std::int16_t x, y;
};
struct Bar {
  std::int16_t x0, y0, x1, y1;
};

// H, A and L, the name's first letters, each 56 wide and 80 high with bars 16 thick, 16 apart.
constexpr Bar kBars[] = {
    {60, 60, 76, 140},   {100, 60, 116, 140}, {76, 92, 100, 108},                        // H
    {132, 60, 148, 140}, {172, 60, 188, 140}, {148, 60, 172, 76}, {148, 92, 172, 108},   // A
    {204, 60, 220, 140}, {220, 124, 260, 140},                                           // L
};
// The closed outlines whose edges get a side face each.
constexpr Point2 kOutlineH[] = {{60, 60},   {76, 60},  {76, 92},   {100, 92},
                                {100, 60},  {116, 60}, {116, 140}, {100, 140},
                                {100, 108}, {76, 108}, {76, 140},  {60, 140}};
constexpr Point2 kOutlineAOuter[] = {{132, 60},  {188, 60},  {188, 140}, {172, 140},
                                     {172, 108}, {148, 108}, {148, 140}, {132, 140}};
constexpr Point2 kOutlineAInner[] = {{148, 76}, {172, 76}, {172, 92}, {148, 92}};
constexpr Point2 kOutlineL[] = {{204, 60},  {220, 60},  {220, 124},
                                {260, 124}, {260, 140}, {204, 140}};

constexpr std::array<Quad, kLogoQuads> make_logo() {
  std::array<Quad, kLogoQuads> quads{};
  std::size_t n = 0;
  for (const std::int16_t z : {kFront, kBack}) {
    for (const Bar& b : kBars) {
      quads[n++] = Quad{{Vertex{b.x0, b.y0, z}, Vertex{b.x1, b.y0, z}, Vertex{b.x1, b.y1, z},
                         Vertex{b.x0, b.y1, z}}};
    }
  }
  // The modulo joins the last point to the first and so closes the outline: in the L, (204, 140)
  // pairs with (204, 60). Each edge is swept from the front plane to the back.
  const auto sides = [&](const auto& outline) {
    const std::size_t count = std::size(outline);
    for (std::size_t i = 0; i < count; ++i) {
      const Point2 p = outline[i];
      const Point2 q = outline[(i + 1) % count];
      quads[n++] = Quad{{Vertex{p.x, p.y, kFront}, Vertex{q.x, q.y, kFront},
                         Vertex{q.x, q.y, kBack}, Vertex{p.x, p.y, kBack}}};
    }
  };
  sides(kOutlineH);
  sides(kOutlineAOuter);
  sides(kOutlineAInner);
  sides(kOutlineL);
  return quads;
}
// 9 bars twice plus 12 + 8 + 4 + 6 edges make 48. With a larger kLogoQuads the array would end in
// all-zero quads, which would be walked like the rest.
static_assert(2 * std::size(kBars) + std::size(kOutlineH) + std::size(kOutlineAOuter) +
                      std::size(kOutlineAInner) + std::size(kOutlineL) ==
                  kLogoQuads,
              "the letters must make up the whole model");

// Inlined into the walk: it runs for every sample.
[[gnu::always_inline]] inline void plot_block(std::span<std::uint8_t> frame, const Vertex& light,
                                              const WalkPoint& p) {
  if (p.y < 0 || p.y > 199) return;
  const std::uint8_t colour = logo_shade(light, p.x, p.y, p.z);
  const std::int32_t size = static_cast<std::int32_t>(frame.size());
  const std::int32_t at = std::int32_t{p.y} * kScreenWidth + p.x;
  // Nearly every block lies wholly on the screen: one test for all four pixels.
  if (p.x >= 0 && p.x <= kScreenWidth - 2 && p.y < 199 && size >= static_cast<std::int32_t>(kFrameBytes)) {
    const auto i = static_cast<std::size_t>(at);
    frame[i] = frame[i + 1] = frame[i + kScreenWidth] = frame[i + kScreenWidth + 1] = colour;
    return;
  }
  const bool lower = p.y < 199;  // at the last row the block's lower half would leave the frame
  for (const std::int32_t o : {at, at + 1}) {
    if (o >= 0 && o < size) frame[static_cast<std::size_t>(o)] = colour;
    const std::int32_t below = o + kScreenWidth;
    if (lower && below >= 0 && below < size) frame[static_cast<std::size_t>(below)] = colour;
  }
}

}  // namespace

constexpr std::array<Quad, kLogoQuads> kLogoModel = make_logo();

std::uint8_t logo_shade(const Vertex& light, std::int16_t x, std::int16_t y, std::int16_t z) {
  // Light at (160, 100, 190), sample at (170, 120, 200): 10 + 20 + 10 = 40 gives shade 215.
  // Without the cap, a distance beyond 255 would wrap round in the byte and come out bright.
  const std::int32_t d = std::abs(x - light.x) + std::abs(y - light.y) + std::abs(z - light.z);
  return d <= 255 ? static_cast<std::uint8_t>(255 - d) : 0;
}

void draw_spotlit_logo(std::span<std::uint8_t> frame, const Angles& angles, const Vertex& light) {
  std::array<Quad, kLogoQuads> working;
  transform_vertices(kLogoModel, working, kPivot, angles);
  // Blocks overwrite what is there without a depth test, so the order of the quads alone decides
  // which faces stay visible.
  sort_quads(working);
  for (const Quad& q : working) {
    walk_quad(q, kLogoWalk, [&](const WalkPoint& p) { plot_block(frame, light, p); });
  }
  light_marker(frame, light.x, light.y, light.z);
}

void plot_logo_block(std::span<std::uint8_t> frame, const Vertex& light, const WalkPoint& p) {
  plot_block(frame, light, p);
}

void advance_logo_angles(Angles& angles) {
  const auto step = [](std::uint16_t& a, int by) {
    // One subtraction is enough for angles that start in 0..359: 358 + 5 = 363 becomes 3.
    a = static_cast<std::uint16_t>(a + by);
    if (a > 359) a = static_cast<std::uint16_t>(a - 360);
  };
  step(angles.x, 5);
  step(angles.y, 6);
  step(angles.z, 7);
}

void run_spotlit_logo(pc::Pc& pc, std::uint16_t stream) {
  DosBlock frame_block(pc, kFrameParagraphs, "frame");
  const auto frame = frame_block.bytes(kFrameBytes);
  std::array<std::uint8_t, kLogoPathBytes> path{};
  pc.files().read(stream, path);

  Palette ramp;
  for (int c = 0; c < 256; ++c) {
    // The VGA palette takes 6 bits a channel, so 0..255 is brought down to 0..63: shade 215 shows
    // as grey 53.
    ramp[c * 3] = ramp[c * 3 + 1] = ramp[c * 3 + 2] = static_cast<std::uint8_t>(c / 4);
  }
  set_palette_bios(pc, ramp);

  std::uint16_t index = 0;
  Angles angles;
  // The music is asked after the frame, so one frame is shown even when order 42 has already come.
  do {
    const Vertex light = next_path_entry(path, index);
    clear_frame(frame);
    draw_spotlit_logo(frame, angles, light);
    present_frame(pc, frame);
    advance_logo_angles(angles);
  } while (music_position(pc).order < kEndOrder);

  fade_to_white(pc, ramp, WhiteRule::clamped_step_of_3, 64);
  clear_screen(pc);
  frame_block.free();
}

}  // namespace halcyone
