#include "content/light_paths.hpp"

#include "content/content_math.hpp"

namespace halcyone::content {
namespace {

// An orbit about the vertical axis through (cx, cy, cz), bobbing up and down twice a turn; it
// swoops `dip` closer to the axis where it passes nearest the viewer.
struct Orbit {
  int points;
  double cx, cy, cz;
  double radius_x, radius_z, bob;
  double dip = 0;
  int start = 0;  // the path begins this many points into the orbit
};

std::vector<LightPoint> trace(const Orbit& o) {
  std::vector<LightPoint> path;
  for (int k = 0; k < o.points; ++k) {
    const double t = kTau * (k + o.start) / o.points;
    const double near = 0.5 + 0.5 * cosine(t);
    const double in = 1.0 - o.dip * near * near;
    const double x = o.cx + o.radius_x * in * sine(t);
    const double y = o.cy - o.bob * sine(2.0 * t);
    const double z = o.cz - o.radius_z * in * cosine(t);  // t = 0: nearest the viewer
    path.push_back({static_cast<std::int16_t>(round_to_int(x)), static_cast<std::int16_t>(round_to_int(y)),
                    static_cast<std::int16_t>(round_to_int(z))});
  }
  return path;
}

}  // namespace

std::vector<LightPoint> make_cube_light_path() {
  // 60 from the centre, just outside the faces (37.5 from it) and near the corners (65): the
  // banks step across every near face. In front it swoops in to 39, onto the face
  // turned to the viewer, which lights up whole. The stored z is 30 short of the light's
  // depth 78..198.
  return trace({151, 160.0, 100.0, 138.0 - 30.0, 60.0, 60.0, 20.0, 0.35});
}

std::vector<LightPoint> make_logo_light_path() {
  // Close over the letters' fronts (z 200) across the middle of the word and back, never more
  // than 30 in front of them. The logo turns through its whole motion in 360 frames and the path
  // in 161, so where the path starts decides where the light is when a letter turns its face
  // to the viewer: this start has it crossing in front of the letters at 92 % of those frames.
  return trace({161, 160.0, 100.0, 185.0, 60.0, 14.0, -10.0, 0.0, 132});
}

std::vector<std::uint8_t> serialise(const std::vector<LightPoint>& path) {
  std::vector<std::uint8_t> out;
  for (const LightPoint& p : path) {
    for (const std::int16_t v : {p.x, p.y, p.z}) {
      const auto u = static_cast<std::uint16_t>(v);
      out.push_back(static_cast<std::uint8_t>(u & 0xFF));
      out.push_back(static_cast<std::uint8_t>(u >> 8));
    }
  }
  return out;
}

}  // namespace halcyone::content
