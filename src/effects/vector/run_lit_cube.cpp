/*
 * Shows a rotating textured cube under a moving light until the music reaches its end order, then
 * fades out and releases its memory. Each pass of the loop takes one light position, clears the
 * offscreen image, loads the next recorded picture as texture, draws and presents. Drawing turns a
 * copy of the model, sorts its faces and sends each walked sample through the lighting. The path
 * index, recording offset and angles carry over between frames.
 */
#include "effects/vector/run_lit_cube.hpp"

#include <cstdlib>

#include "services/conventional.hpp"
#include "services/frame_stream.hpp"
#include "services/screen.hpp"
#include "services/xms_store.hpp"
#include "services/music_position.hpp"

namespace halcyone {

namespace {

constexpr std::uint16_t kFrameParagraphs = 4'000;
constexpr std::uint16_t kTextureParagraphs = kCubeTextureBytes / 16;
constexpr std::uint8_t kEndOrder = 32;
constexpr int kFadeOutFrames = 64;
constexpr std::int16_t kLightLift = 30;
constexpr std::size_t kEntryBytes = 6;
constexpr std::size_t kFarQuadsSkipped = 2;

constexpr Quad face(Vertex a, Vertex b, Vertex c, Vertex d) { return Quad{{a, b, c, d}}; }

std::int16_t path_word(const LightPath& path, std::size_t at) {
  return static_cast<std::int16_t>(
      static_cast<std::uint16_t>(path[at] | (std::uint16_t{path[at + 1]} << 8)));
}

}  // namespace

const std::array<Quad, 6> kLitCubeModel{
    face({100, 100, 100}, {175, 100, 100}, {175, 175, 100}, {100, 175, 100}),
    face({175, 100, 100}, {175, 100, 175}, {175, 175, 175}, {175, 175, 100}),
    face({175, 100, 175}, {100, 100, 175}, {100, 175, 175}, {175, 175, 175}),
    face({100, 100, 175}, {100, 100, 100}, {100, 175, 100}, {100, 175, 175}),
    face({100, 100, 175}, {100, 100, 100}, {175, 100, 100}, {175, 100, 175}),
    face({100, 175, 100}, {175, 175, 100}, {175, 175, 175}, {100, 175, 175}),
};

const WalkParams kLitCubeWalk{
    .edges = EdgeForm::depth,
    .row_beyond_d = false,
    .accumulator_start = 10,
    .row_reset = {.x = true, .y = true, .third = false, .texture = true},
    .cross_terms = false,
    .third = ThirdChannel::depth_texture,
    .texel_start = 0,
    .texel_pitch = kCubeTextureSide,
};

Vertex next_light(const LightPath& path, std::uint16_t& index) {
  // The wrap is tested on entry, so the index may rest at 906 between calls; the last entry starts
  // at 900. It must stay a multiple of 6, or a read near the end would leave the array.
  if (index >= kLightPathBytes) index = 0;
  const std::size_t at = index;
  index = static_cast<std::uint16_t>(index + kEntryBytes);
  return {path_word(path, at), path_word(path, at + 2),
          wrap16(path_word(path, at + 4) + kLightLift)};
}

std::uint8_t light_texel(std::uint8_t texel, std::int32_t distance) {
  if (distance < 0 || distance > kLightReach) return texel;
  // Distance 40 gives 40 >> 4 = 2 and so 5 banks: texel 10 becomes 170. From 112 to 127 the result
  // is 0 banks, so the edge of the light meets the unlit texels without a step.
  const auto banks = static_cast<std::uint8_t>(7 - (distance >> 4));
  return static_cast<std::uint8_t>(texel + 32 * banks);
}

void plot_lit_point(std::span<std::uint8_t> frame, std::span<const std::uint8_t> texture,
                    const WalkPoint& point, const Vertex& light) {
  if (point.x < kLitCubeLeftmostX) return;
  // The three axis differences are summed, so the lit region is a diamond and not a ball: offsets
  // of 10, 20 and 30 count as 60.
  const std::int32_t distance = std::abs(point.x - light.x) + std::abs(point.y - light.y) +
                                std::abs(point.z - light.z);
  const std::uint8_t texel = point.texel < texture.size() ? texture[point.texel] : 0;
  const std::uint8_t colour = light_texel(texel, distance);
  // The cube stays well inside the screen; a sample that did not would simply be dropped.
  const std::int32_t at = std::int32_t{point.y} * kScreenWidth + point.x;
  if (at >= 0 && static_cast<std::size_t>(at) + 1 < frame.size()) {
    frame[static_cast<std::size_t>(at)] = frame[static_cast<std::size_t>(at) + 1] = colour;
    return;
  }
  // Reached when at least one of the two pixels is outside the frame, so each is tested alone: at
  // = -1 still writes pixel 0.
  for (std::int32_t o = at; o <= at + 1; ++o) {
    if (o >= 0 && static_cast<std::size_t>(o) < frame.size()) {
      frame[static_cast<std::size_t>(o)] = colour;
    }
  }
}

void advance_lit_cube_angles(Angles& angles) {
  const auto step = [](std::uint16_t& angle, std::uint16_t by) {
    angle = static_cast<std::uint16_t>(angle + by);
    if (angle >= 359) angle = static_cast<std::uint16_t>(angle - 360);
  };
  // Started from 0, each step divides 360 evenly, so the angles return to exactly 0 after 90, 120
  // and 180 frames and the whole pose repeats after 360.
  step(angles.x, 4);
  step(angles.y, 3);
  step(angles.z, 2);
}

void draw_lit_cube(std::span<std::uint8_t> image, std::span<const std::uint8_t> texels,
                   const Angles& angles, const Vertex& light) {
  // The model is turned afresh each frame by the accumulated angles, so rounding does not build up
  // in the corners.
  std::array<Quad, 6> working{};
  // No projection: the turned x and y plus the offset are the screen position, z the depth.
  transform_vertices(kLitCubeModel, working, kLitCubePivot, angles, [](Vertex& v) {
    v.x = wrap16(v.x + kLitCubeOffsetX);
    v.y = wrap16(v.y + kLitCubeOffsetY);
  });
  // The loop below relies on the farthest faces coming first, both to skip two and to let nearer
  // faces overwrite farther ones.
  sort_quads(working);
  // The two farthest faces are hidden behind the others and are not walked.
  for (std::size_t q = kFarQuadsSkipped; q < working.size(); ++q) {
    walk_quad(working[q], kLitCubeWalk,
              [&](const WalkPoint& p) { plot_lit_point(image, texels, p, light); });
  }
  light_marker(image, light.x, light.y, light.z);
}

void run_lit_cube(pc::Pc& pc, std::uint16_t stream, std::uint16_t handover_handle) {
  Palette saved{};
  get_palette(pc, saved);
  LightPath path{};
  pc.files().read(stream, path);
  DosBlock frame(pc, kFrameParagraphs, "offscreen frame");
  DosBlock texture(pc, kTextureParagraphs, "cube texture");

  const RecordedFrames recorded{
      .block = handover_handle, .frame_size = kCubeTextureBytes, .frames = kCubeRecordedFrames};
  const auto image = frame.bytes(kFrameBytes);
  const auto texels = texture.bytes(kCubeTextureBytes);
  std::uint16_t path_index = 0;
  std::uint32_t recorded_offset = 0;
  Angles angles;
  do {
    const Vertex light = next_light(path, path_index);
    clear_frame(image);
    recorded_frames_next(pc, recorded, recorded_offset, texture.far());
    draw_lit_cube(image, texels, angles, light);
    present_frame(pc, image);
    advance_lit_cube_angles(angles);
  } while (music_position(pc).order < kEndOrder);

  // The screen is cleared only once it is black, so the erasure is not seen.
  fade_to_black(pc, saved, kFadeOutFrames);
  clear_screen(pc);
  frame.free();
  texture.free();
  xms_free(pc, handover_handle);
}

}  // namespace halcyone
