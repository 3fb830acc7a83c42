#include "effects/vector/run_spinning_tiles.hpp"

#include <algorithm>
#include <cstdint>

#include "effects/vector/walk_quad.hpp"
#include "services/conventional.hpp"
#include "services/screen.hpp"
#include "services/music_position.hpp"

namespace halcyone {

namespace {

constexpr std::uint16_t kTextureParagraphs = kTileTextureBytes / 16;  // 625
constexpr std::uint16_t kCanvasParagraphs = kTileCanvasBytes / 16;    // 6,432
constexpr std::uint8_t kEndOrder = 7;
constexpr Pivot kCentre{160, 100, 0};

constexpr WalkParams kTileWalk{
    .edges = EdgeForm::flat,
    .row_beyond_d = false,
    .accumulator_start = 0,
    .row_reset = {.x = true, .y = true, .third = true, .texture = false},
    .cross_terms = false,
    .third = ThirdChannel::texel_grid,
    .texel_start = 0,
    .texel_pitch = kTileTextureSide,
};

constexpr std::array<TileCopy, 25> make_copies() {
  std::array<TileCopy, 25> copies{};
  std::size_t n = 0;
  // The inner 3 x 3 first, then the ring of 12 that the middle sizes add, then the four corners.
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i)
      copies[n++] = {static_cast<std::int8_t>(i), static_cast<std::int8_t>(j)};
  for (int k = -1; k <= 1; ++k) {
    copies[n++] = {-2, static_cast<std::int8_t>(k)};
    copies[n++] = {2, static_cast<std::int8_t>(k)};
    copies[n++] = {static_cast<std::int8_t>(k), -2};
    copies[n++] = {static_cast<std::int8_t>(k), 2};
  }
  copies[n++] = {-2, -2};
  copies[n++] = {2, -2};
  copies[n++] = {-2, 2};
  copies[n++] = {2, 2};
  return copies;
}
constexpr std::array<TileCopy, 25> kCopies = make_copies();

}  // namespace

void TileMotion::advance() {
  int a = angle - 4;
  if (a < 0) a += 360;
  angle = static_cast<std::uint16_t>(a);
  size = wrap16(size + size_step);
  if (size <= 80) size_step = wrap16(-size_step);
  if (size >= 140) size_step = wrap16(-size_step);
}

std::array<Vertex, 4> tile_square(std::int16_t size, std::uint16_t angle) {
  const std::int16_t x0 = wrap16((320 - size) / 2);
  const std::int16_t y0 = wrap16((200 - size) / 2);
  const std::int16_t x1 = wrap16(x0 + size - 1);
  const std::int16_t y1 = wrap16(y0 + size - 1);
  std::array<Vertex, 4> square = {Vertex{x0, y0, 0}, Vertex{x1, y0, 0}, Vertex{x1, y1, 0},
                                  Vertex{x0, y1, 0}};
  for (Vertex& v : square) rotate_z(v, kCentre, angle);
  return square;
}

std::span<const TileCopy> tile_copies(std::int16_t size) {
  const std::size_t count = size > 120 ? 9 : size >= 88 ? 21 : 25;
  return std::span<const TileCopy>(kCopies).first(count);
}

void draw_tiles(std::span<std::uint8_t> canvas, std::span<const std::uint8_t> texture,
                const std::array<Vertex, 4>& square, std::int16_t size) {
  const int ux = square[1].x - square[0].x, uy = square[1].y - square[0].y;
  const int vx = square[3].x - square[0].x, vy = square[3].y - square[0].y;
  struct Offset {
    int dx, dy;
  };
  std::array<Offset, 25> offsets{};
  const auto copies = tile_copies(size);
  for (std::size_t k = 0; k < copies.size(); ++k) {
    offsets[k] = {copies[k].i * ux + copies[k].j * vx, copies[k].i * uy + copies[k].j * vy};
  }
  const std::size_t rows = std::min<std::size_t>(kTileCanvasRows, canvas.size() / kTileCanvasPitch);
  std::uint8_t* const base = canvas.data();
  const Quad quad{{square[0], square[1], square[2], square[3]}};

  // A first walk finds the box the samples cover. A copy whose shifted box lies wholly on the
  // canvas needs no checks: it is one fixed distance from the sample. The others keep theirs.
  // Every copy of a sample writes the same texel, so their order within a sample does not matter.
  int left = INT16_MAX, right = INT16_MIN, top = INT16_MAX, bottom = INT16_MIN;
  walk_quad(quad, kTileWalk, [&](const WalkPoint& p) {
    left = std::min<int>(left, p.x);
    right = std::max<int>(right, p.x);
    top = std::min<int>(top, p.y);
    bottom = std::max<int>(bottom, p.y);
  });
  std::array<std::ptrdiff_t, 25> inside{};
  std::array<Offset, 25> checked{};
  std::size_t inside_count = 0, checked_count = 0;
  for (std::size_t k = 0; k < copies.size(); ++k) {
    const Offset o = offsets[k];
    const int first_column = left + o.dx + kTileCanvasMargin;
    const int last_column = right + o.dx + kTileCanvasMargin + 1;
    if (top + o.dy >= 0 && static_cast<std::size_t>(bottom + o.dy) < rows && first_column >= 0 &&
        last_column < kTileCanvasPitch) {
      inside[inside_count++] =
          std::ptrdiff_t{o.dy} * kTileCanvasPitch + o.dx + kTileCanvasMargin;
    } else {
      checked[checked_count++] = o;
    }
  }
  const std::span<const std::ptrdiff_t> fixed(inside.data(), inside_count);
  const std::span<const Offset> active(checked.data(), checked_count);

  walk_quad(quad, kTileWalk, [&](const WalkPoint& p) {
    if (p.texel >= texture.size()) return;
    const std::uint8_t v = texture[p.texel];
    const std::ptrdiff_t at = std::ptrdiff_t{p.y} * kTileCanvasPitch + p.x;
    for (const std::ptrdiff_t d : fixed) {
      base[at + d] = v;
      base[at + d + 1] = v;
    }
    for (const Offset& o : active) {
      const int y = p.y + o.dy;
      if (y < 0 || static_cast<std::size_t>(y) >= rows) continue;
      const int column = p.x + o.dx + kTileCanvasMargin;
      std::uint8_t* const row = base + static_cast<std::size_t>(y) * kTileCanvasPitch;
      if (column >= 0 && column < kTileCanvasPitch) row[column] = v;
      if (column + 1 >= 0 && column + 1 < kTileCanvasPitch) row[column + 1] = v;
    }
  });
}

void run_spinning_tiles(pc::Pc& pc, std::uint16_t stream) {
  DosBlock texture_block(pc, kTextureParagraphs, "tile texture");
  DosBlock canvas_block(pc, kCanvasParagraphs, "tile canvas");
  const auto texture = texture_block.bytes(kTileTextureBytes);
  const auto canvas = canvas_block.bytes(kTileCanvasBytes);
  // The canvas is never cleared between frames; it starts out black.
  std::fill(canvas.begin(), canvas.end(), std::uint8_t{0});

  std::array<std::uint8_t, 5> header{};
  Palette target{};
  pc.files().read(stream, header);  // width, height and a flag byte: not needed
  pc.files().read(stream, target);
  pc.files().read(stream, texture);

  Palette working;
  working.fill(63);
  TileMotion motion;
  do {
    fade_toward(pc, working, target, TowardRule::step_of_3);
    draw_tiles(canvas, texture, tile_square(motion.size, motion.angle), motion.size);
    wait_retrace(pc);
    for (int y = 0; y < kScreenHeight; ++y) {
      pc.video_write(
          static_cast<std::uint32_t>(y * kScreenWidth),
          canvas.subspan(static_cast<std::size_t>(y) * kTileCanvasPitch + kTileCanvasMargin,
                         kScreenWidth));
    }
    motion.advance();
  } while (music_position(pc).order < kEndOrder);

  canvas_block.free();
  texture_block.free();
  fade_to_white(pc, target, WhiteRule::step_of_2, 100);
}

}  // namespace halcyone
