#include "content/bordered_animation.hpp"

#include <algorithm>
#include <cmath>

#include "content/content_math.hpp"
#include "content/fit.hpp"
#include "content/pack_layout.hpp"

namespace halcyone::content {
namespace {

constexpr int kSize = 100;
// On the screen a frame pixel is 3 pixels wide and 2 high, and those are 1.2 times taller than
// wide: rows are 0.8 of a column apart.
constexpr double kRowSpacing = 2.0 * kPixelAspect / 3.0;

constexpr int kLead = 0;
constexpr int kHues = 6;
constexpr int kBrightness = 5;
constexpr int kWhite = 31;  // bank 7 of it is the marker's white

// The frames also texture the lit cube, 75 units a side for 100 columns, whose walk steps over
// about one texel in four: panes and leads are drawn large enough to survive that, several
// texels across, so the glass does not break up into speckle on the cube.
struct Glass {
  int mirrors = 6;          // the pattern repeats 6 times round, each copy mirrored
  double ring = 19.0;       // radial period of the cell pattern, in columns
  double lead = 0.15;       // lead width, in cell units
  double ring_lead = 1.3;   // half width of the leads between rings, in columns
  double wobble = 0.12;     // how far the cell centres circle in one loop
  int detail_levels = 3;    // the finest cell pattern fit may choose
};

constexpr Glass kGlass{};

struct Cell {
  double edge;  // distance to the nearest boundary, in cell units
  double a;     // the cell centre's place along the strip, where it rests (without its circling)
  std::uint32_t id;
};

// Cells on the (a, b) strip, periodic in a with period 1 (`across` cells) and in b with period
// 1 (`around` cells); their centres circle once per loop.
Cell cells(double a, double b, int across, int around, double phase) {
  const double x = a * across;
  const double y = b * around;
  const int cx = static_cast<int>(std::floor(x));
  const int cy = static_cast<int>(std::floor(y));
  double best = 1e9;
  double second = 1e9;
  double centre = 0;
  std::uint32_t id = 0;
  for (int j = -1; j <= 1; ++j) {
    for (int i = -1; i <= 1; ++i) {
      const int gx = ((cx + i) % across + across) % across;
      const int gy = ((cy + j) % around + around) % around;
      const std::uint32_t h = hash_cell(gx, gy, 9, 701);
      const double turn = kTau * (phase + (h >> 24) / 256.0);
      const double ox = 0.2 + 0.6 * (h & 0xFF) / 255.0 + kGlass.wobble * cosine(turn);
      const double oy = 0.2 + 0.6 * ((h >> 8) & 0xFF) / 255.0 + kGlass.wobble * sine(turn);
      const double dx = cx + i + ox - x;
      const double dy = cy + j + oy - y;
      const double d = dx * dx + dy * dy;
      if (d < best) {
        second = best;
        best = d;
        centre = (cx + i + ox - kGlass.wobble * cosine(turn)) / across;
        id = hash_cell(gx, gy, 10, 702);
      } else if (d < second) {
        second = d;
      }
    }
  }
  return {std::sqrt(second) - std::sqrt(best), centre, id};
}

std::vector<std::uint8_t> render(double phase, int detail) {
  const Glass& g = kGlass;
  const int across = 1 + detail / 3;
  const int around = 2 + detail;
  std::vector<std::uint8_t> px(kSize * kSize);
  const double wedge = kTau / g.mirrors;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const double X = x + 0.5 - kSize / 2.0;
      const double Y = (y + 0.5 - kSize / 2.0) * kRowSpacing;
      const double r = std::sqrt(X * X + Y * Y);
      double a = arctangent2(Y, X) + kPi;  // 0..2pi
      a -= wedge * std::floor(a / wedge);
      if (a > wedge / 2) a = wedge - a;    // mirrored halves
      // Rings of glass, each its own colour; a wave of light runs outward once per loop.
      const double ring = r / g.ring;
      const double t = a / (wedge / 2);
      std::uint8_t c;
      if (r < 6.0) {
        c = kWhite;
      } else if (r < 8.5) {
        c = kLead;
      } else {
        const Cell cell = cells(ring / 4.0, t * 0.5, across * 4, around, phase);
        const double edge_ring = std::fabs(ring - std::floor(ring + 0.5));
        if (cell.edge < g.lead * (1.0 + 0.25 * detail / 4.0) || edge_ring * g.ring < g.ring_lead) {
          c = kLead;
        } else {
          const double centre = cell.a * 4.0;  // in rings
          const int band = static_cast<int>(std::floor(centre + 0.5));
          // Warm and cool rings alternate outward from the centre; now and then a pane differs.
          constexpr int kBandHue[] = {3, 0, 1, 3, 4, 2, 5};
          const int odd = ((cell.id >> 4) % 7) == 0 ? 2 : 0;
          const int hue = (kBandHue[std::clamp(band, 0, 6)] + odd) % kHues;
          // Mottled glass: two or three shades in blobs several texels across, the same in every
          // frame. Over them one broad band of light crosses the window once a loop, a shade
          // brighter where it passes, so the window breathes instead of flashing pane by pane.
          const double mottle = noise2(x / 12.0, y / 12.0, 9, 9, 703 + cell.id % 5);
          const double sweep = (0.6 * X + 0.8 * Y) / kSize;
          const double wave = 0.5 + 0.5 * cosine(kTau * (sweep - phase));
          const double fall = clamp01((r - 8.5) / 55.0);
          const double level = 3.4 - 1.8 * fall + 1.8 * mottle + 1.1 * (wave - 0.5);
          const int bright = std::clamp(round_to_int(level), 0, kBrightness - 1);
          c = static_cast<std::uint8_t>(1 + hue * kBrightness + bright);
          if (((cell.id >> 16) & 31) == 0) c = kWhite;  // a few clear panes
        }
      }
      px[static_cast<std::size_t>(y) * kSize + x] = c;
    }
  }
  return px;
}

Palette make_palette() {
  // Base colours, bank 0: six glass hues from dark to light, the lead and a clear pane.
  const Rgb hues[kHues][2] = {
      {hex(0x3A0A12), hex(0xD02838)},  // ruby
      {hex(0x3A2206), hex(0xF0A020)},  // amber
      {hex(0x06280E), hex(0x30B050)},  // emerald
      {hex(0x081640), hex(0x2A6AE0)},  // cobalt
      {hex(0x240A3A), hex(0x9A40D0)},  // violet
      {hex(0x06282A), hex(0x20B0B0)},  // teal
  };
  std::array<Rgb, kBankColours> base;
  base[kLead] = hex(0x08080C);
  for (int h = 0; h < kHues; ++h) {
    for (int b = 0; b < kBrightness; ++b) {
      base[static_cast<std::size_t>(1 + h * kBrightness + b)] =
          mix(hues[h][0], hues[h][1], (b + 0.5) / kBrightness);
    }
  }
  base[kWhite] = hex(0xE8E4D0);
  // Bank k is lit by k/7 of the way toward a warm white.
  Palette p{};
  for (int bank = 0; bank < 8; ++bank) {
    const double lift = bank / 7.0;
    for (int i = 0; i < kBankColours; ++i) {
      const Rgb c = base[static_cast<std::size_t>(i)];
      const Rgb lit = mix(c * (1.0 + 1.2 * lift), hex(0xFFF4E0), 0.55 * lift * lift);
      set_colour(p, bank * kBankColours + i, to_dac(lit));
    }
  }
  set_colour(p, 255, {63, 63, 63});
  return p;
}

}  // namespace

Animation make_bordered_animation() {
  auto make = [](int detail) {
    Frames frames;
    for (int f = 0; f < kBorderedFrames; ++f) {
      frames.push_back(render(static_cast<double>(f) / kBorderedFrames, detail));
    }
    return frames;
  };
  FittedFrames fitted = fit_frames(piece("bordered animation").bytes, kGlass.detail_levels, make);
  Animation a;
  a.width = kSize;
  a.height = kSize;
  a.palette = make_palette();
  a.frames = std::move(fitted.frames);
  a.code = std::move(fitted.code);
  return a;
}

}  // namespace halcyone::content
