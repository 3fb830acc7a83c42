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

namespace {

struct Offset {
  int dx, dy;
};

struct SampleBox {
  int left = INT16_MAX, right = INT16_MIN, top = INT16_MAX, bottom = INT16_MIN;
  std::size_t samples = 0;
};

// Sample by sample, every copy in turn: the order the writes were made in.
void draw_tiles_by_sample(std::span<std::uint8_t> canvas, std::span<const std::uint8_t> texture,
                          const Quad& quad, std::span<const Offset> offsets, const SampleBox& box,
                          std::size_t rows) {
  // A copy whose shifted box lies wholly on the canvas needs no checks: it is one fixed distance
  // from the sample; one that is on the canvas across needs only its row checked, and one wholly
  // off it is left out. The others keep every check. Every copy of a sample writes the same
  // texel, so their order within a sample does not matter.
  struct RowCopy {
    std::ptrdiff_t distance;
    int dy;
  };
  std::array<std::ptrdiff_t, 25> inside{};
  std::array<RowCopy, 25> across{};
  std::array<Offset, 25> checked{};
  std::size_t inside_count = 0, across_count = 0, checked_count = 0;
  const int last_row = static_cast<int>(rows) - 1;
  for (const Offset o : offsets) {
    const int first_column = box.left + o.dx + kTileCanvasMargin;
    const int last_column = box.right + o.dx + kTileCanvasMargin + 1;
    if (box.bottom + o.dy < 0 || box.top + o.dy > last_row || last_column < 0 ||
        first_column >= kTileCanvasPitch) {
      continue;
    }
    const std::ptrdiff_t distance =
        std::ptrdiff_t{o.dy} * kTileCanvasPitch + o.dx + kTileCanvasMargin;
    if (first_column < 0 || last_column >= kTileCanvasPitch) {
      checked[checked_count++] = o;
    } else if (box.top + o.dy < 0 || box.bottom + o.dy > last_row) {
      across[across_count++] = {distance, o.dy};
    } else {
      inside[inside_count++] = distance;
    }
  }
  const std::span<const std::ptrdiff_t> fixed(inside.data(), inside_count);
  const std::span<const RowCopy> row_checked(across.data(), across_count);
  const std::span<const Offset> active(checked.data(), checked_count);
  std::uint8_t* const base = canvas.data();

  walk_quad(quad, kTileWalk, [&](const WalkPoint& p) {
    if (p.texel >= texture.size()) return;
    const std::uint8_t v = texture[p.texel];
    const std::ptrdiff_t at = std::ptrdiff_t{p.y} * kTileCanvasPitch + p.x;
    for (const std::ptrdiff_t d : fixed) {
      base[at + d] = v;
      base[at + d + 1] = v;
    }
    for (const RowCopy& c : row_checked) {
      if (static_cast<unsigned>(p.y + c.dy) > static_cast<unsigned>(last_row)) continue;
      base[at + c.distance] = v;
      base[at + c.distance + 1] = v;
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

}  // namespace

// Each pixel of the canvas ends up with what the last sample to reach it wrote, through whichever
// copy. So the square is drawn once into a stamp that keeps, for each of its pixels, the last
// sample and its texel; each copy then goes onto the canvas a row at a time, taking a pixel only
// from a later sample than the one that holds it. That is the same picture as writing sample by
// sample, with the copies' writes in long runs instead of scattered over the canvas.
void draw_tiles(std::span<std::uint8_t> canvas, std::span<const std::uint8_t> texture,
                const std::array<Vertex, 4>& square, std::int16_t size, TileScratch& scratch) {
  const int ux = square[1].x - square[0].x, uy = square[1].y - square[0].y;
  const int vx = square[3].x - square[0].x, vy = square[3].y - square[0].y;
  std::array<Offset, 25> offsets{};
  const auto copies = tile_copies(size);
  for (std::size_t k = 0; k < copies.size(); ++k) {
    offsets[k] = {copies[k].i * ux + copies[k].j * vx, copies[k].i * uy + copies[k].j * vy};
  }
  const std::span<const Offset> active(offsets.data(), copies.size());
  const std::size_t rows = std::min<std::size_t>(kTileCanvasRows, canvas.size() / kTileCanvasPitch);
  const Quad quad{{square[0], square[1], square[2], square[3]}};

  SampleBox box;
  walk_quad(quad, kTileWalk, [&](const WalkPoint& p) {
    box.left = std::min<int>(box.left, p.x);
    box.right = std::max<int>(box.right, p.x);
    box.top = std::min<int>(box.top, p.y);
    box.bottom = std::max<int>(box.bottom, p.y);
    ++box.samples;
  });
  // Sample numbers must fit the stamp's 16 bits.
  if (box.samples >= UINT16_MAX) {
    draw_tiles_by_sample(canvas, texture, quad, active, box, rows);
    return;
  }

  const int width = box.right - box.left + 2;  // every sample is two pixels wide
  const int height = box.bottom - box.top + 1;
  const auto stamp_size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  scratch.last.assign(stamp_size, 0);
  scratch.value.resize(stamp_size);
  std::uint16_t number = 0;
  walk_quad(quad, kTileWalk, [&](const WalkPoint& p) {
    ++number;
    if (p.texel >= texture.size()) return;
    const auto at = static_cast<std::size_t>(p.y - box.top) * static_cast<std::size_t>(width) +
                    static_cast<std::size_t>(p.x - box.left);
    scratch.last[at] = scratch.last[at + 1] = number;
    scratch.value[at] = scratch.value[at + 1] = texture[p.texel];
  });

  scratch.owner.assign(rows * kTileCanvasPitch, 0);
  for (const Offset o : active) {
    // The copy's pixels on the canvas: rows and columns clipped to it, as each write was.
    const int first_row = std::max(0, box.top + o.dy);
    const int end_row = std::min(static_cast<int>(rows), box.top + o.dy + height);
    const int column0 = box.left + o.dx + kTileCanvasMargin;  // canvas column of stamp column 0
    const int first = std::max(0, -column0);
    const int end = std::min(width, kTileCanvasPitch - column0);
    if (first >= end) continue;
    const auto count = static_cast<std::size_t>(end - first);
    for (int y = first_row; y < end_row; ++y) {
      const std::size_t stamp_at =
          static_cast<std::size_t>(y - box.top - o.dy) * static_cast<std::size_t>(width) +
          static_cast<std::size_t>(first);
      const std::size_t canvas_at =
          static_cast<std::size_t>(y) * kTileCanvasPitch + static_cast<std::size_t>(column0 + first);
      const std::uint16_t* const last = scratch.last.data() + stamp_at;
      const std::uint8_t* const value = scratch.value.data() + stamp_at;
      std::uint16_t* const owner = scratch.owner.data() + canvas_at;
      std::uint8_t* const pixel = canvas.data() + canvas_at;
      // Without branches, so that the compiler can do many pixels at a time.
      for (std::size_t i = 0; i < count; ++i) {
        const auto take = static_cast<std::uint8_t>(-static_cast<int>(last[i] > owner[i]));
        owner[i] = std::max(owner[i], last[i]);
        pixel[i] = static_cast<std::uint8_t>(pixel[i] ^ ((pixel[i] ^ value[i]) & take));
      }
    }
  }
}

void draw_tiles(std::span<std::uint8_t> canvas, std::span<const std::uint8_t> texture,
                const std::array<Vertex, 4>& square, std::int16_t size) {
  TileScratch scratch;
  draw_tiles(canvas, texture, square, size, scratch);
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
  TileScratch scratch;
  do {
    fade_toward(pc, working, target, TowardRule::step_of_3);
    draw_tiles(canvas, texture, tile_square(motion.size, motion.angle), motion.size, scratch);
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
