/*
 * Scales the 320 x 200 picture to a window's size in two passes, across and then down. resize
 * works out once, for each output column and row, which one or two source pixels it shows and in
 * what mix; scale then applies those taps to each new picture. The size must therefore be set
 * first: before any resize, scale writes nothing.
 */
#include "host/picture/sharp_scaler.hpp"

#include <algorithm>

#include "host/picture/frame_picture.hpp"

namespace halcyone::picture {

std::vector<SharpScaler::Tap> SharpScaler::taps(int source, int target, int factor) {
  // Output pixel o samples the prescaled line (source x factor pixels) at its centre, as a linear
  // filter does: p = (o + 1/2) x prescaled / target - 1/2, in units of 1 / (2 x target).
  const std::int64_t prescaled = std::int64_t{source} * factor;
  const std::int64_t unit = 2 * std::int64_t{target};
  std::vector<Tap> out(static_cast<std::size_t>(target));
  for (int o = 0; o < target; ++o) {
    // Scaling 320 to 800 with factor 3, output pixel 2 gives at = 5 x 960 - 800 = 4000 and unit
    // 1600, so i = 2 and weight = 128: source pixels 0 and 1, half each.
    const std::int64_t at = (2 * std::int64_t{o} + 1) * prescaled - target;
    std::int64_t i = at >= 0 ? at / unit : -1;
    std::int64_t weight = at >= 0 ? (at - i * unit) * 256 / unit : 0;
    if (i < 0) i = 0;
    // The last prescaled pixel has no right neighbour. Without the zero weight, b would index one
    // past the source line.
    if (i >= prescaled - 1) {
      i = prescaled - 1;
      weight = 0;
    }
    Tap& tap = out[static_cast<std::size_t>(o)];
    tap.a = static_cast<std::uint16_t>(i / factor);
    tap.b = static_cast<std::uint16_t>((i + 1) / factor);
    tap.weight = tap.a == tap.b ? 0 : static_cast<std::uint16_t>(weight);
    // Taps that show one source pixel all take the same form, so resize can join them into runs.
    // In the 800-wide case, outputs 0 and 1 both become pixel 0 alone.
    if (tap.weight == 0) tap.b = tap.a;
  }
  return out;
}

void SharpScaler::resize(int w, int h) {
  if (w == width() && h == height()) return;
  const Prescale k = prescale_for(std::max(w, 1), std::max(h, 1));
  columns_ = taps(kScreenWidth, std::max(w, 0), k.x);
  rows_ = taps(kScreenHeight, std::max(h, 0), k.y);
  widened_.assign(std::size_t{kScreenHeight} * columns_.size(), 0);
  column_runs_.clear();
  for (const Tap& t : columns_) {
    if (!column_runs_.empty()) {
      Run& last = column_runs_.back();
      if (last.tap.a == t.a && last.tap.b == t.b && last.tap.weight == t.weight) {
        ++last.count;
        continue;
      }
    }
    column_runs_.push_back({t, 1});
  }
}

namespace {

// Red and blue are mixed in one multiplication. The weights add up to 256, so a channel's sum
// stays below 65536 and cannot carry into the other; the mask then drops the fractions.
std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
  const std::uint32_t v = 256 - w;
  const std::uint32_t rb = (((a & 0xFF00FFu) * v + (b & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
  const std::uint32_t g = (((a & 0x00FF00u) * v + (b & 0x00FF00u) * w) >> 8) & 0x00FF00u;
  return 0xFF000000u | rb | g;
}

}  // namespace

void SharpScaler::scale(std::span<const std::uint32_t, 64'000> argb, std::uint32_t* out,
                        int pitch) {
  const std::size_t w = columns_.size();
  for (int y = 0; y < kScreenHeight; ++y) {
    const std::uint32_t* src = argb.data() + std::size_t(y) * kScreenWidth;
    std::uint32_t* row = widened_.data() + std::size_t(y) * w;
    // A run's colour is worked out once, however many output columns it fills.
    for (const Run& run : column_runs_) {
      const Tap& t = run.tap;
      const std::uint32_t colour = t.weight == 0 ? src[t.a] : mix(src[t.a], src[t.b], t.weight);
      row = std::fill_n(row, run.count, colour);
    }
  }
  for (std::size_t y = 0; y < rows_.size(); ++y) {
    const Tap& t = rows_[y];
    // `pitch` counts pixels, not bytes; those past the scaled width are left untouched.
    std::uint32_t* dst = out + y * std::size_t(pitch);
    const std::uint32_t* a = widened_.data() + std::size_t{t.a} * w;
    if (t.weight == 0) {
      std::copy_n(a, w, dst);
    } else {
      const std::uint32_t* b = widened_.data() + std::size_t{t.b} * w;
      for (std::size_t x = 0; x < w; ++x) dst[x] = mix(a[x], b[x], t.weight);
    }
  }
}

}  // namespace halcyone::picture
