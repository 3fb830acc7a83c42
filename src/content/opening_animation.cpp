#include "content/opening_animation.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "content/content_math.hpp"
#include "content/fit.hpp"
#include "content/pack_layout.hpp"
#include "content/parallel.hpp"
#include "content/title_font.hpp"

namespace halcyone::content {
namespace {

constexpr int kW = 160;
constexpr int kH = 100;
constexpr int kTop = kOverlayFirstColour - 1;  // the animation's brightest colour

struct Tunnel {
  double radius = 40.0;      // a depth of 1 lies this many pixels from the centre
  int around = 8;            // noise cells around the tunnel
  int along = 2;             // noise cells flown through in one loop (even: the streaks use half)
  double cells_per_depth = 1.2;
  double twist = 0.35;       // turns of the cloud per unit of depth: spiral arms
  double fog = 0.23;
};

constexpr Tunnel kTunnel{};

// The titles sit on screen rows 62..138 and wash out to white in every order: the tunnel is
// darker in that band, so that white lettering still stands out from its streaks.
double title_shade(double y) {
  const double d = std::fabs(y - kH / 2.0) / 19.0;
  return 1.0 - 0.5 * (1.0 - smoothstep(0.85, 1.35, d));
}

// Brightness 0..1 of pixel (x, y) at loop phase 0..1.
double tunnel(double x, double y, double phase) {
  const Tunnel& t = kTunnel;
  const double dx = x - kW / 2.0;
  const double dy = (y - kH / 2.0) * kPixelAspect;
  const double r = std::max(0.5, std::sqrt(dx * dx + dy * dy));
  const double depth = t.radius / r;
  const double angle = arctangent2(dy, dx) / kTau + 0.5;
  const double u = (angle + depth * t.twist / t.around) * t.around;
  const double v = depth * t.cells_per_depth + phase * t.along;
  const double cloud = clamp01(0.5 + 0.7 * fbm2(u, v, t.around, t.along, 2, 0.5, 101));
  // Spiral ribs: whole turns around and whole cycles per loop, so the loop stays seamless.
  const double rib = 0.5 + 0.5 * cosine(kTau * (u * 2.0 / t.around + v * 1.5));
  const double streak = 1.0 - std::fabs(noise2(u * 2.0, v * 0.5, t.around * 2, t.along / 2, 102));
  const double s4 = streak * streak * streak * streak;
  const double fog = exponential(-t.fog * depth);
  const double rim = smoothstep(0.0, 0.8, depth);  // the nearest walls fade out at the edges
  const double glow = (0.25 + 0.9 * cloud * cloud) * (0.7 + 0.3 * rib) + 0.45 * s4 * cloud;
  return clamp01(1.05 * glow * fog * (0.6 + 0.4 * rim) * title_shade(y));
}

Palette make_palette() {
  Palette p{};
  set_ramp(p, 0, kTop,
           {hex(0x000000), hex(0x0A0830), hex(0x2A1470), hex(0x1E48B0), hex(0x1890C8),
            hex(0x40D0D8), hex(0xB0F4EC), hex(0xFFFFFF)});
  for (int i = kOverlayFirstColour; i < 256; ++i) set_colour(p, i, {63, 63, 63});
  return p;
}

// Lettering: a dark rim (the first overlay colour) round strokes shaded from top to bottom
// (the other 30).
struct TitleLine {
  std::string_view text;
  double height;  // cap height in pixels
  int centre_y;
};

struct TitleDesign {
  std::vector<TitleLine> lines;
  double stroke;   // stroke half width, in glyph units
  double rim;      // rim width in pixels
};

IndexedPicture set_title(const TitleDesign& d, double scale) {
  IndexedPicture pic{320, 200, std::vector<std::uint8_t>(320 * 200, 0)};
  for (const TitleLine& line : d.lines) {
    const double sx = line.height * scale / kGlyphHeight * kPixelAspect;  // pixels per unit, across
    const double sy = line.height * scale / kGlyphHeight;                 // and down
    const SetText text = set_text(line.text);
    const double width = text.width * sx;
    const double x0 = (320.0 - width) / 2.0;
    const double y0 = line.centre_y - line.height * scale / 2.0;
    const double reach = d.stroke + d.rim / sx + 0.1;
    for (int y = std::max(0, static_cast<int>(y0 - reach * sy) - 1);
         y < std::min(200, static_cast<int>(y0 + (kGlyphHeight + reach) * sy) + 2); ++y) {
      for (int x = 0; x < 320; ++x) {
        const double gx = (x + 0.5 - x0) / sx;
        const double gy = (y + 0.5 - y0) / sy;
        if (gx < -reach || gx > text.width + reach) continue;
        const double dist = text_distance(text, gx, gy);
        std::uint8_t& px = pic.pixels[static_cast<std::size_t>(y) * 320 + x];
        if (dist <= d.stroke) {
          const double t = clamp01(gy / kGlyphHeight);
          constexpr int kShades = kOverlayLastColour - kOverlayFirstColour;
          px = static_cast<std::uint8_t>(kOverlayFirstColour + 1 + std::min(kShades - 1, static_cast<int>(t * kShades)));
        } else if (dist <= d.stroke + d.rim / sx && px == 0) {
          px = kOverlayFirstColour;
        }
      }
    }
  }
  return pic;
}

// The largest setting of the design (scale from 1 down) that fits its byte count.
std::vector<std::uint8_t> fit_title(const TitleDesign& d, std::size_t total, IndexedPicture& out) {
  for (int step = 0; step < 40; ++step) {
    const double scale = 1.0 - step * 0.02;
    IndexedPicture pic = set_title(d, scale);
    if (rle_encoded_size(pic.pixels) <= total) {
      out = std::move(pic);
      return rle_encode_exact(out.pixels, total);
    }
  }
  throw ContentError("title does not fit its byte count");
}

Palette make_reference(const Palette& animation) {
  Palette p = animation;
  set_colour(p, kOverlayFirstColour, to_dac(hex(0x0A0618)));
  set_ramp(p, kOverlayFirstColour + 1, kOverlayLastColour,
           {hex(0xFFFBE6), hex(0xFFE58A), hex(0xF2B33A), hex(0xC8701C), hex(0x8A3A10)});
  set_colour(p, 255, {63, 63, 63});
  return p;
}

}  // namespace

OpeningAnimation make_opening_animation() {
  OpeningAnimation a;
  a.palette = make_palette();
  a.reference = make_reference(a.palette);

  // The brightness of every pixel of every frame, then as few or as many of the ramp's colours
  // as the byte count allows.
  std::vector<std::vector<double>> field(kOpeningFrames, std::vector<double>(kW * kH));
  parallel_for(kOpeningFrames, [&](int f) {
    const double phase = static_cast<double>(f) / kOpeningLoop;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) field[f][y * kW + x] = tunnel(x + 0.5, y + 0.5, phase);
    }
  });
  constexpr int kLevels[] = {24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, kTop};
  auto make = [&](int level) {
    const int steps = kLevels[level];
    Frames frames(kOpeningFrames, std::vector<std::uint8_t>(kW * kH));
    for (int f = 0; f < kOpeningFrames; ++f) {
      for (int i = 0; i < kW * kH; ++i) {
        const int q = round_to_int(field[f][i] * steps);
        frames[f][i] = static_cast<std::uint8_t>(q == 0 ? 0 : round_to_int(q * static_cast<double>(kTop) / steps));
      }
    }
    return frames;
  };
  FittedFrames fitted = fit_frames(piece("opening animation").bytes, std::size(kLevels), make);
  a.frames = std::move(fitted.frames);
  a.code = std::move(fitted.code);

  const std::array<TitleDesign, 3> titles{{
      {{{"HALCYONE", 44, 100}}, 0.62, 1.0},
      {{{"SEVEN DAYS OF CALM", 20, 100}}, 0.55, 1.0},
      {{{"THE KINGFISHER NESTS", 20, 84}, {"UPON THE STILL SEA", 20, 118}}, 0.55, 1.0},
  }};
  constexpr std::array<std::string_view, 3> kNames{"title overlay 0", "title overlay 1", "title overlay 2"};
  for (std::size_t k = 0; k < 3; ++k) {
    a.overlay_code[k] = fit_title(titles[k], piece(kNames[k]).bytes, a.overlays[k]);
  }
  return a;
}

}  // namespace halcyone::content
