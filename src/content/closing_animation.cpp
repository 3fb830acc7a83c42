#include "content/closing_animation.hpp"

#include <algorithm>
#include <cmath>

#include "content/content_math.hpp"
#include "content/fit.hpp"
#include "content/pack_layout.hpp"
#include "content/parallel.hpp"
#include "content/vec3.hpp"

namespace halcyone::content {
namespace {

constexpr int kW = 160;
constexpr int kH = 100;

struct System {
  double cx = 80.0, cy = 50.0;     // planet centre on the frame
  double radius = 37.0;            // in pixel widths
  double tilt_z = 0.42, tilt_x = 0.30;  // radians: the axis leans toward the viewer and aside
  double ring_inner = 1.38, ring_outer = 2.05;
  double moon_radius = 0.19, moon_orbit = 2.02, moon_incline = 0.42, moon_start = 3.55;
  // From the upper left and well in front: the lens, which bounces over the planet's middle,
  // finds the lit surface under it and the night only on the far limb.
  Vec3 light = {-0.50, 0.34, 0.80};
};

constexpr System kSystem{};

struct Turn {
  double s, c;
  explicit Turn(double angle) : s(sine(angle)), c(cosine(angle)) {}
};

// The planet's frame: its axis is y; turned by the tilt into the view.
Vec3 to_view(Vec3 b) {
  static const Turn tx(kSystem.tilt_x), tz(kSystem.tilt_z);
  b = rotate_x(b, tx.s, tx.c);
  return rotate_z(b, tz.s, tz.c);
}

Vec3 to_body(Vec3 v) {
  static const Turn tx(kSystem.tilt_x), tz(kSystem.tilt_z);
  v = rotate_z(v, -tz.s, tz.c);
  return rotate_x(v, -tx.s, tx.c);
}

// Terrain and clouds are fixed to the turning planet; the clouds turn twice as fast.
Rgb surface(Vec3 b, const Turn& spin, const Turn& spin2, double& ocean) {
  const Vec3 p = rotate_y(b, spin.s, spin.c);
  const double h = fbm3(p.x * 1.7 + 8, p.y * 1.7 + 8, p.z * 1.7 + 8, 64, 64, 64, 5, 0.5, 301);
  const double lat = std::fabs(b.y);
  const double wet = fbm3(p.x * 2.3 + 3, p.y * 2.3 + 3, p.z * 2.3 + 3, 64, 64, 64, 3, 0.5, 302);
  Rgb c;
  ocean = 0.0;
  if (h < 0.04) {
    ocean = 1.0;
    c = mix(hex(0x0B2A70), hex(0x1C6CB8), smoothstep(-0.25, 0.04, h));
  } else {
    const Rgb green = mix(hex(0x2E7A34), hex(0x5A9A3C), smoothstep(-0.2, 0.3, wet));
    const Rgb desert = hex(0xC8A062);
    c = mix(green, desert, smoothstep(0.05, 0.25, -wet + (0.45 - lat) * 0.5));
    c = mix(c, hex(0x7A6A5C), smoothstep(0.22, 0.36, h));
  }
  const double ice = smoothstep(0.90, 0.94, lat + 0.06 * wet);
  c = mix(c, hex(0xEEF4FF), ice);
  const Vec3 q = rotate_y(b, spin2.s, spin2.c);
  const double cl = fbm3(q.x * 2.6 + 20, q.y * 5.0 + 20, q.z * 2.6 + 20, 64, 64, 64, 4, 0.55, 303);
  const double cover = smoothstep(0.14, 0.22, cl);  // crisp edges: the lens shows them grow
  if (cover > 0) ocean *= 1.0 - cover;
  return mix(c, hex(0xF6F8FF), cover * 0.92);
}

Rgb ring_colour(double rho) {
  const System& s = kSystem;
  const double t = (rho - s.ring_inner) / (s.ring_outer - s.ring_inner);
  const double band = 0.5 + 0.5 * noise2(t * 14.0, 0.5, 64, 64, 304);
  Rgb c = mix(hex(0x8A6E52), hex(0xE8D6B0), band);
  return c;
}

double ring_alpha(double rho) {
  const System& s = kSystem;
  const double t = (rho - s.ring_inner) / (s.ring_outer - s.ring_inner);
  if (t < 0 || t > 1) return 0;
  // Three rings with sharp edges, which the lens spreads apart: a faint inner one, a bright
  // broad one and, past the wide gap, the outer one. Nothing narrower than the near side's
  // foreshortened pixel, which would break up into dashes.
  if (t < 0.22) return 0.38;
  if (t < 0.57) return 0.9 - 0.15 * smoothstep(0.22, 0.57, t);
  if (t < 0.65) return 0.0;
  return 0.7 - 0.3 * smoothstep(0.85, 1.0, t);
}

struct Hit {
  Rgb colour;
  double alpha;  // 0 when nothing is there
  double z;      // toward the viewer
};

RgbPicture render_frame(int frame, const RgbPicture& sky) {
  const System& s = kSystem;
  const Vec3 light = normalise(s.light);
  const Turn spin(kTau * frame / kClosingFrames);
  const Turn spin2(2.0 * kTau * frame / kClosingFrames);
  const Vec3 ring_normal = to_view({0, 1, 0});
  const double moon_angle = s.moon_start + kTau * frame / kClosingFrames;
  const Vec3 moon = to_view(rotate_x({cosine(moon_angle) * s.moon_orbit, 0, -sine(moon_angle) * s.moon_orbit},
                                     sine(s.moon_incline), cosine(s.moon_incline)));
  RgbPicture pic(kW, kH);
  for (int py = 0; py < kH; ++py) {
    for (int px = 0; px < kW; ++px) {
      const double X = (px + 0.5 - s.cx) / s.radius;
      const double Y = -(py + 0.5 - s.cy) * kPixelAspect / s.radius;
      Rgb c = sky.at(px, py);
      Hit planet{{}, 0, -1e9};
      const double rr = X * X + Y * Y;
      if (rr < 1.0) {
        const double Z = std::sqrt(1.0 - rr);
        const Vec3 n{X, Y, Z};
        double ocean = 0;
        const Vec3 body = to_body(n);
        Rgb col = surface(body, spin, spin2, ocean);
        const double d = std::max(0.0, dot(n, light));
        const double lit = 0.03 + 0.97 * smoothstep(-0.05, 0.6, d) * (0.55 + 0.45 * d);
        // Shadow of the rings across the planet.
        double shade = 1.0;
        const double t = -dot(n, ring_normal) / dot(light, ring_normal);
        if (t > 0) {
          const double rho = length(n + light * t);
          shade = 1.0 - 0.6 * ring_alpha(rho);
        }
        col = col * (lit * shade);
        const Vec3 h = normalise(light + Vec3{0, 0, 1});
        const double glint = ocean * power(std::max(0.0, dot(n, h)), 24.0) * 0.55 * shade;
        const double haze = power(1.0 - Z, 3.0) * (0.45 + 0.55 * d);  // the night limb shows too
        col = mix(col, hex(0x6EA8FF), clamp01(haze * 0.8)) + Rgb{glint, glint, glint};
        planet = {col, 1.0, Z};
      } else if (rr < 1.12) {
        // Atmosphere glow beyond the limb, on the lit side.
        const double g = (1.0 - (std::sqrt(rr) - 1.0) / 0.058) * (0.25 + 0.75 * std::max(0.0, dot(normalise({X, Y, 0}), light)));
        if (g > 0) c = mix(c, hex(0x4A86FF), clamp01(g * 0.7));
      }
      // Rings: the equatorial plane.
      Hit ring{{}, 0, -1e9};
      if (std::fabs(ring_normal.z) > 1e-6) {
        const double z = -(ring_normal.x * X + ring_normal.y * Y) / ring_normal.z;
        const Vec3 q{X, Y, z};
        const double rho = length(q);
        const double a = ring_alpha(rho);
        if (a > 0) {
          // The planet's shadow falls on the rings behind it.
          const double along = dot(q, light);
          const double off = length(q - light * along);
          const double lit = (along < 0 && off < 1.0) ? 0.12 : 0.45 + 0.55 * std::fabs(dot(ring_normal, light));
          ring = {ring_colour(rho) * lit, a, z};
        }
      }
      // The moon.
      Hit moon_hit{{}, 0, -1e9};
      {
        const double mx = (X - moon.x) / s.moon_radius;
        const double my = (Y - moon.y) / s.moon_radius;
        const double mr = mx * mx + my * my;
        if (mr < 1.0) {
          const double mz = std::sqrt(1.0 - mr);
          const Vec3 n{mx, my, mz};
          const double d = std::max(0.0, dot(n, light));
          const double crater = fbm2(mx * 2.0 + 5, my * 2.0 + 5, 64, 64, 3, 0.5, 306);
          const Rgb col = mix(hex(0x8C8A88), hex(0xCFCBC4), clamp01(0.5 + crater)) * (0.04 + 0.96 * d);
          moon_hit = {col, 1.0, moon.z + mz * s.moon_radius};
        }
      }
      // Far to near.
      Hit layers[3] = {planet, ring, moon_hit};
      std::stable_sort(std::begin(layers), std::end(layers), [](const Hit& a, const Hit& b) { return a.z < b.z; });
      for (const Hit& h : layers) {
        if (h.alpha > 0) c = mix(c, h.colour, h.alpha);
      }
      pic.at(px, py) = c;
    }
  }
  return pic;
}

// Gas and stars, fixed behind everything.
RgbPicture render_sky() {
  RgbPicture sky(kW, kH);
  for (int py = 0; py < kH; ++py) {
    for (int px = 0; px < kW; ++px) {
      const std::uint32_t star = hash_cell(px, py, 0, 305);
      const double gas = fbm2(px / 40.0, py / 40.0, 64, 64, 4, 0.55, 307);
      const double veil = smoothstep(0.0, 0.6, gas + 0.25 * (px - 80.0) / 80.0);
      Rgb c = mix(Rgb{0.0, 0.0, 0.025}, mix(hex(0x3A1250), hex(0x0E2E56), smoothstep(-0.3, 0.3, gas)), veil);
      if ((star & 0x3FF) < 14) {
        const double b = 0.35 + 0.65 * ((star >> 10) & 0xFF) / 255.0;
        const double warm = ((star >> 18) & 0xFF) / 255.0;
        c = mix(Rgb{b, b * 0.95, b * 1.15}, Rgb{b * 1.1, b * 0.9, b * 0.7}, warm);
      }
      sky.at(px, py) = c;
    }
  }
  return sky;
}

}  // namespace

Animation make_closing_animation() {
  const RgbPicture sky = render_sky();
  std::vector<RgbPicture> frames(kClosingFrames);
  parallel_for(kClosingFrames, [&](int f) { frames[static_cast<std::size_t>(f)] = render_frame(f, sky); });
  FittedPalette fitted = fit_quantised(frames, piece("closing animation").bytes, 256);
  Animation a;
  a.width = kW;
  a.height = kH;
  a.palette = fitted.palette;
  a.frames = std::move(fitted.fitted.frames);
  a.code = std::move(fitted.fitted.code);
  return a;
}

}  // namespace halcyone::content
