#include "effects/animation/lens.hpp"

namespace halcyone {

namespace {

std::int16_t w16(int v) { return static_cast<std::int16_t>(v); }

// The image byte of (px, py) as the 16-bit offset the segment addressing gives.
std::size_t image_offset(std::int16_t px, std::int16_t py) {
  return static_cast<std::uint16_t>(320 * py + px);
}

}  // namespace

void lens_ring(std::span<std::uint8_t> image, std::int16_t xc, std::int16_t yc, int r,
               LensMode mode, RingSave& save) {
  lens_ring_points(xc, yc, r, [&](std::int16_t x, std::int16_t y) {
    const std::int16_t mx = w16(2 * xc - x);
    const std::int16_t my = w16(2 * yc - y);
    const std::int16_t px[4] = {x, mx, mx, x};
    const std::int16_t py[4] = {y, y, my, my};
    if (save.pointer + 4 > save.bytes.size()) return;
    if (mode == LensMode::save) {
      for (int q = 0; q < 4; ++q) {
        const std::size_t at = image_offset(px[q], py[q]);
        save.bytes[save.pointer++] = at < image.size() ? image[at] : 0;
      }
      return;
    }
    for (int q = 0; q < 4; ++q) {
      const std::uint8_t v = save.bytes[save.pointer + static_cast<std::size_t>(q)];
      const std::size_t at = image_offset(px[q], py[q]);
      if (at < image.size()) image[at] = v;
      const std::size_t next = image_offset(w16(px[q] + 1), py[q]);
      if (next < image.size()) image[next] = v;
    }
    save.fraction += save.step;
    save.pointer += 4 * (save.fraction / 64);
    save.fraction %= 64;
  });
}

void lens_apply(std::span<std::uint8_t> image, const MagnifierLens& lens, RingSave& save) {
  save.pointer = 0;
  for (int i = 1; i <= kLensRings; ++i) {
    const int s = kRingSourceRadius[static_cast<std::size_t>(i - 1)];
    save.bytes[save.pointer++] = kRingPointCount[static_cast<std::size_t>(s - 1)];
    lens_ring(image, lens.x, lens.y, s, LensMode::save, save);
  }
  std::size_t record = 0;
  for (int i = 1; i <= kLensRings; ++i) {
    const unsigned m = save.bytes[record];
    const unsigned n = kRingPointCount[static_cast<std::size_t>(i - 1)];
    save.step = (m * 64) / n;
    save.fraction = 0;
    save.pointer = record + 1;
    lens_ring(image, lens.x, lens.y, i, LensMode::draw, save);
    record += 1 + 4 * std::size_t{m};
  }
}

void lens_move(MagnifierLens& lens, const LensLimits& limits) {
  std::int16_t& v = lens.vertical;
  std::int16_t& y = lens.y;
  const auto rising = [&] {
    if (y > limits.lower_turn_y) {
      if (v >= -(limits.top_speed - 1)) v = w16(v - 1);
      y = w16(y + v);
      return;
    }
    v = w16(v + 2);
    if (v != 0) {
      y = w16(y + v);
    } else {
      v = 1;  // the pause at the top turn: y stays this frame
    }
  };
  if (v < 0) {
    rising();
  } else if (y >= limits.upper_turn_y) {
    v = w16(v - 2);
    if (v != 0) {
      y = w16(y + v);
    } else {
      v = -1;  // turned at the bottom: rising starts in this same frame
      rising();
    }
  } else {
    if (v <= limits.top_speed - 1) v = w16(v + 1);
    y = w16(y + v);
  }

  std::int16_t& h = lens.horizontal;
  std::int16_t& x = lens.x;
  if (h >= 0) {
    if (x >= limits.right_x) {
      h = w16(-h);
    } else {
      x = w16(x + h);
    }
  } else if (x <= limits.left_x) {
    h = w16(-h);
  } else {
    x = w16(x + h);
  }
}

}  // namespace halcyone
