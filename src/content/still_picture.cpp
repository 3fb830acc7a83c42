/*
 * Renders the scene by casting nine rays through each pixel and then fits the picture to its byte
 * count. For each ray shade asks trace for the nearest hit; a miss takes its colour from sky, a
 * hit goes to shade_hit, which calls shade again for the reflected ray until the depth runs out.
 * Everything reads the constant kScene and writes nothing shared but its own pixel, so rows can be
 * rendered in parallel. Directions must have unit length throughout, since the intersection and
 * the angle sums rely on it. The water is the plane y = 0.
 */
#include "content/still_picture.hpp"

#include <algorithm>
#include <cmath>

#include "content/content_math.hpp"
#include "content/fit.hpp"
#include "content/pack_layout.hpp"
#include "content/parallel.hpp"
#include "content/vec3.hpp"

namespace halcyone::content {
namespace {

constexpr int kW = 320;
constexpr int kH = 200;

// Positions are in world units with y up and z away from the viewer. The sun vector is not of unit
// length; take it through sun_direction.
struct Scene {
  Vec3 eye{0.0, 1.05, -6.0};
  Vec3 target{0.2, 0.6, 0.0};
  double zoom = 0.42;  // half the picture's height on the image plane at distance 1
  Vec3 sun = {0.16, 0.035, 1.0};
  Vec3 mirror{-1.35, 0.72, 0.9};
  double mirror_radius = 1.0;
  Vec3 ring{1.95, 1.02, 2.4};
  double ring_major = 1.0, ring_minor = 0.17, ring_turn = 0.55;  // the ring faces a little aside
  Vec3 red{0.55, 0.26, -1.1};
  double red_radius = 0.3;
  Vec3 teal{2.9, 0.2, 0.2};
  double teal_radius = 0.22;
};

const Scene kScene{};

Vec3 sun_direction() { return normalise(kScene.sun); }

// The bright sky high behind the viewer's left, which the glossy spheres catch.
const Vec3 kAfterglow = normalise(Vec3{-0.45, 0.6, -0.65});

// Sky, sun, clouds and the far islands seen along `d`.
Rgb sky(Vec3 d) {
  const Vec3 s = sun_direction();
  const double e = d.y;
  const double az = arctangent2(d.x, d.z);
  // Islands on the horizon.
  const double ridge = 0.012 + 0.03 * std::max(0.0, fbm2(az * 9.0 + 20.0, 0.5, 64, 64, 4, 0.5, 401) + 0.15);
  // Keeps the islands to the sides: the factor is 0 between azimuths -0.05 and 0.45, where the sun
  // stands, and grows outward from there.
  const double far_left = smoothstep(-0.05, -0.35, az) + smoothstep(0.45, 0.75, az);
  if (e < ridge * far_left && e > -0.01) {
    return mix(hex(0x2A1438), hex(0x5A2A50), clamp01(1.0 - e / 0.04) * 0.5);
  }
  Rgb c;
  // Directions below the horizon clamp to 0 and get the horizon colour. Neighbouring bands share
  // their end colours, so there is no seam: e = 0.11 gives t = 0.2, about a third of the way
  // through the second band.
  const double t = clamp01(e / 0.55);
  if (t < 0.12) {
    c = mix(hex(0xFFC36A), hex(0xF08A58), t / 0.12);
  } else if (t < 0.35) {
    c = mix(hex(0xF08A58), hex(0xB04C7C), (t - 0.12) / 0.23);
  } else if (t < 0.7) {
    c = mix(hex(0xB04C7C), hex(0x4A2A74), (t - 0.35) / 0.35);
  } else {
    c = mix(hex(0x4A2A74), hex(0x141440), (t - 0.7) / 0.3);
  }
  // Rounding can push the product of two unit vectors just past 1, hence the clamp before the
  // root.
  const double cs = clamp(dot(d, s), -1.0, 1.0);
  const double angle = std::sqrt(std::max(0.0, 2.0 * (1.0 - cs)));  // chord, about the angle
  c = c + hex(0xFF9A40) * (0.55 * exponential(-angle * 7.0)) + hex(0xFFE0A0) * (0.5 * exponential(-angle * 30.0));
  if (angle < 0.075) {
    // The sun, crossed by thin bands of haze.
    const double band = std::fabs(sine((e - s.y) * 260.0));
    Rgb disc = mix(hex(0xFFF6D8), hex(0xFFB860), clamp01((s.y - e) * 12.0 + 0.5));
    if (e < s.y - 0.01 && band < 0.25) disc = disc * 0.8;
    // The disc replaces the glow instead of adding to it. The clouds are mixed in afterwards, so
    // they can pass in front of the sun.
    c = disc;
  }
  // Long clouds lit from below.
  if (e > 0.02 && e < 0.4) {
    // The noise runs nearly nine times faster with height than with azimuth, which stretches the
    // clouds into flat streaks. The layer factor below fades them out toward both height limits,
    // so no edge shows there.
    const double n = fbm2(az * 3.0 + 40.0, e * 26.0, 64, 64, 5, 0.5, 402);
    const double layer = smoothstep(0.02, 0.08, e) * smoothstep(0.4, 0.18, e);
    const double density = smoothstep(0.05, 0.35, n) * layer;
    const Rgb lit = mix(hex(0x6A3060), hex(0xFFB080), exponential(-angle * 3.0));
    c = mix(c, lit, density * 0.85);
  }
  // A few early stars high up.
  if (e > 0.3) {
    const double fx = az * 900.0;
    const double fy = e * 900.0;
    // Hashes the cell, not the exact direction, so a star fills a whole cell. The mask lets
    // through 3 of 2048 hash values.
    const std::uint32_t h = hash_cell(static_cast<int>(std::floor(fx)), static_cast<int>(std::floor(fy)), 0, 403);
    if ((h & 0x7FF) < 3) c = mix(c, hex(0xFFFFFF), smoothstep(0.3, 0.5, e) * 0.8);
  }
  return c;
}

struct Ray {
  Vec3 o, d;
};

struct Hit {
  double t = 1e30;
  Vec3 n;
  int what = 0;  // 0 nothing, 1 water, 2 mirror, 3 ring, 4 red, 5 teal
};

// Solves for the distance with a unit direction, which is why no division by its length appears. A
// centre 5 ahead and radius 1 give b = -5 and cc = 24, so the roots are 4 and 6 and t is 4. From
// inside, the near root is negative and the far one is taken. On a miss t keeps its old value.
bool sphere(const Ray& r, Vec3 c, double radius, double& t) {
  const Vec3 oc = r.o - c;
  const double b = dot(oc, r.d);
  const double cc = dot(oc, oc) - radius * radius;
  const double disc = b * b - cc;
  if (disc < 0) return false;
  const double q = std::sqrt(disc);
  double x = -b - q;
  if (x < 1e-4) x = -b + q;
  if (x < 1e-4) return false;
  t = x;
  return true;
}

// The ring in its own frame: axis along z, turned about y.
Vec3 ring_local(Vec3 p) {
  const Scene& s = kScene;
  return rotate_y(p - s.ring, sine(-s.ring_turn), cosine(-s.ring_turn));
}

// Signed distance to the ring's surface: first to the circle through the middle of the tube, then
// minus the tube's radius. At the ring's centre that is 1.0 - 0.17 = 0.83. The turn keeps lengths,
// so the result holds in world units too.
double ring_distance(Vec3 p) {
  const Vec3 q = ring_local(p);
  const double a = std::sqrt(q.x * q.x + q.y * q.y) - kScene.ring_major;
  return std::sqrt(a * a + q.z * q.z) - kScene.ring_minor;
}

bool ring(const Ray& r, double& t, Vec3& n) {
  const Scene& s = kScene;
  double t0;
  if (!sphere(r, s.ring, s.ring_major + s.ring_minor + 0.02, t0)) return false;
  // The slightly larger sphere lets the march start near the ring. From close by or inside it t0
  // may be the far side, so the march starts at the origin instead.
  const double start = std::max(0.0, length(r.o - s.ring) > s.ring_major + 0.3 ? t0 : 0.0);
  double x = start;
  for (int i = 0; i < 90; ++i) {
    const double dist = ring_distance(r.o + r.d * x);
    if (dist < 1e-4) {
      t = x;
      const Vec3 p = r.o + r.d * x;
      const double e = 1e-4;
      // The gradient of the distance points straight out of the surface. Only its direction
      // counts, so the differences are not divided by 2e.
      n = normalise({ring_distance(p + Vec3{e, 0, 0}) - ring_distance(p - Vec3{e, 0, 0}),
                     ring_distance(p + Vec3{0, e, 0}) - ring_distance(p - Vec3{0, e, 0}),
                     ring_distance(p + Vec3{0, 0, e}) - ring_distance(p - Vec3{0, 0, e})});
      return true;
    }
    // The distance to the nearest surface is a step that cannot jump through the ring.
    x += dist;
    if (x > start + 2.0 * (s.ring_major + s.ring_minor) + 0.5) break;
  }
  return false;
}

// Only the normal ripples; trace still meets a flat plane. For a surface of height h the normal is
// (-dh/dx, 1, -dh/dz), with slopes taken by central differences.
Vec3 water_normal(double x, double z) {
  // Long low swell with small ripples on it.
  const double e = 0.01;
  auto h = [](double px, double pz) {
    return 0.012 * fbm2(px * 0.9, pz * 2.2, 256, 256, 3, 0.5, 404) +
           0.004 * noise2(px * 4.0, pz * 9.0, 1024, 1024, 405);
  };
  const double hx = (h(x + e, z) - h(x - e, z)) / (2 * e);
  const double hz = (h(x, z + e) - h(x, z - e)) / (2 * e);
  return normalise({-hx, 1.0, -hz});
}

Hit trace(const Ray& r, bool with_water) {
  const Scene& s = kScene;
  Hit h;
  double t;
  if (sphere(r, s.mirror, s.mirror_radius, t) && t < h.t) h = {t, normalise(r.o + r.d * t - s.mirror), 2};
  if (sphere(r, s.red, s.red_radius, t) && t < h.t) h = {t, normalise(r.o + r.d * t - s.red), 4};
  if (sphere(r, s.teal, s.teal_radius, t) && t < h.t) h = {t, normalise(r.o + r.d * t - s.teal), 5};
  Vec3 n;
  if (ring(r, t, n) && t < h.t) h = {t, n, 3};
  // Only a falling ray can reach the water from above, and the test also keeps d.y from being 0 in
  // the division. A ray from above crosses y = 0 before any sunken part of an object, so the water
  // hides it.
  if (with_water && r.d.y < 0) {
    t = -r.o.y / r.d.y;
    if (t > 1e-4 && t < h.t) {
      const Vec3 p = r.o + r.d * t;
      h = {t, water_normal(p.x, p.z), 1};
    }
  }
  // Objects are cut off at the water line.
  if (h.what >= 2 && (r.o + r.d * h.t).y < 0) {
    if (with_water && r.d.y < 0) {
      t = -r.o.y / r.d.y;
      const Vec3 p = r.o + r.d * t;
      h = {t, water_normal(p.x, p.z), 1};
    } else {
      h = {};
    }
  }
  return h;
}

// Declared ahead because shade and shade_hit call each other.
Rgb shade(const Ray& r, int depth);

Rgb shade_hit(const Ray& r, const Hit& h, int depth) {
  const Vec3 p = r.o + r.d * h.t;
  const Vec3 n = dot(h.n, r.d) > 0 ? -h.n : h.n;
  const Vec3 s = sun_direction();
  // Starts 1e-3 off the surface, ten times the 1e-4 limit in sphere and ring, so the reflection
  // does not hit the surface it leaves.
  const Ray bounce{p + n * 1e-3, normalise(reflect(r.d, n))};
  const double cos_i = std::max(0.0, -dot(r.d, n));
  const double sun = std::max(0.0, dot(n, s));
  const Rgb sky_fill = hex(0x3A2A60);
  switch (h.what) {
    case 1: {  // water
      const double fresnel = 0.04 + 0.96 * power(1.0 - cos_i, 5.0);
      const Rgb deep = mix(hex(0x140E2C), hex(0x2A1A3A), clamp01(1.0 - h.t / 40.0));
      // Depth 2 from the camera allows three traced hits in a row; the reflection of the third
      // looks up the sky without tracing.
      const Rgb refl = depth > 0 ? shade(bounce, depth - 1) : sky(bounce.d);
      const double glint = power(std::max(0.0, dot(bounce.d, s)), 900.0) * 3.0;
      // Facing the viewer, the water reflects 0.04 * 1.3 + 0.15, about a fifth; at grazing angles
      // the weight clamps to 1.
      return mix(deep, refl, clamp01(fresnel * 1.3 + 0.15)) + hex(0xFFD090) * glint;
    }
    case 2: {  // mirror
      // The sun stands nearly behind the sphere, so its image lies on the rim toward it; a
      // glint a little broader than the disc keeps it from vanishing between pixels.
      const Rgb refl = depth > 0 ? shade(bounce, depth - 1) : sky(bounce.d);
      const double glint = power(std::max(0.0, dot(bounce.d, s)), 30.0);
      return refl * 0.92 + Rgb{0.01, 0.01, 0.02} + hex(0xFFF0C8) * (2.0 * glint);
    }
    case 3: {  // gold
      const Rgb refl = depth > 0 ? shade(bounce, depth - 1) : sky(bounce.d);
      const Rgb gold = hex(0xF0B040);
      const double fresnel = 0.35 + 0.65 * power(1.0 - cos_i, 5.0);
      return refl * mix(gold, Rgb{1, 1, 1}, fresnel * 0.5) * 0.9 + gold * (0.06 + 0.25 * sun);
    }
    default: {  // glossy paint
      const Rgb base = h.what == 4 ? hex(0xC02838) : hex(0x108878);
      const Rgb refl = depth > 0 ? shade(bounce, depth - 1) : sky(bounce.d);
      const double fresnel = 0.05 + 0.95 * power(1.0 - cos_i, 5.0);
      // No shadow ray is cast: the sun term depends on the normal alone. Surfaces facing up get
      // more of the violet sky light.
      const Rgb diffuse = base * (0.15 + 0.8 * sun) + base * sky_fill * (0.6 * (0.5 + 0.5 * n.y));
      // Highlights: the afterglow high behind the viewer, and the sun on the rim.
      const double glow = power(std::max(0.0, dot(bounce.d, kAfterglow)), 24.0);
      const double rim = power(std::max(0.0, dot(bounce.d, s)), 60.0);
      return mix(diffuse, refl, fresnel * 0.8 + 0.06) + hex(0xFFE6C8) * (0.9 * glow) +
             hex(0xFFD8A0) * (1.2 * rim);
    }
  }
}

Rgb shade(const Ray& r, int depth) {
  const Hit h = trace(r, true);
  if (h.what == 0) return sky(r.d);
  return shade_hit(r, h, depth);
}

}  // namespace

StillPicture make_still_picture() {
  const Scene& s = kScene;
  const Vec3 forward = normalise(s.target - s.eye);
  // The order of both cross products puts x to the right and y up in the picture; swapped, it
  // would be mirrored. The view must not point straight up or down, where the product vanishes.
  const Vec3 right = normalise(cross({0, 1, 0}, forward));
  const Vec3 up = cross(forward, right);
  RgbPicture rgb(kW, kH);
  constexpr int kSub = 3;
  parallel_for(kH, [&](int py) {
    for (int px = 0; px < kW; ++px) {
      Rgb acc;
      for (int sy = 0; sy < kSub; ++sy) {
        for (int sx = 0; sx < kSub; ++sx) {
          // The display is 4:3, so the 320 x 200 pixels are taller than wide.
          const double u = ((px + (sx + 0.5) / kSub) / kW * 2.0 - 1.0) * s.zoom * 4.0 / 3.0;
          const double v = (1.0 - (py + (sy + 0.5) / kSub) / kH * 2.0) * s.zoom;
          const Ray ray{s.eye, normalise(forward + right * u + up * v)};
          acc = acc + shade(ray, 2);
        }
      }
      rgb.at(px, py) = acc * (1.0 / (kSub * kSub));
    }
  });
  FittedPalette fitted = fit_quantised({rgb}, piece("still picture").bytes, 256);
  StillPicture out;
  out.picture.palette = fitted.palette;
  // Index 0 is the only picture handed in. Its pixels and the code are moved out of fitted, which
  // is not used afterwards.
  out.picture.picture = {kW, kH, std::move(fitted.fitted.frames[0])};
  out.code = std::move(fitted.fitted.code);
  return out;
}

}  // namespace halcyone::content
