#include "content/landscape_maps.hpp"

#include <algorithm>
#include <cmath>

#include "content/content_math.hpp"

namespace halcyone::content {
namespace {

// The palette: the sky behind the dots, then 32 shades of each ground material.
constexpr int kSky = 0;
enum Material { water, shore, meadow, grass, forest, rock, snow, kMaterials };
constexpr int kShades = 32;
constexpr int material_base(Material m) { return 1 + m * kShades; }

struct Terrain {
  double water_level = -0.18;  // below this the floor is a lake
  double hill_level = -0.04;   // above this the ground rises as a hill
  double hill_scale = 480.0;   // height units per unit of noise above hill_level, before the caps
  double shore_width = 0.035;  // the sand between a lake and the meadow
  double cap_knee = 40.0;      // rise above the floor where the summits start to round off
};

constexpr Terrain kTerrain{};

// Raw elevation, about -1..1, periodic over the map: broad massifs (two across the map's width)
// with a little ridge detail on their flanks.
double elevation(int row, int column) {
  const double x = column / 64.0;
  const double y = row / 64.0;
  const double base = fbm2(x + 0.5, y, 2, 4, 4, 0.45, 601);
  const double ridge = 1.0 - std::fabs(noise2(x * 2.0 + 3.0, y * 2.0, 4, 8, 602));
  return base + 0.18 * (ridge * ridge - 0.45) * smoothstep(-0.05, 0.25, base);
}

constexpr int kTopRise = 255 - kFloorHeight - 1;  // the highest a hill can stand above the floor

// Rise above the floor for a raw rise u: unchanged up to the knee, then bending smoothly (with
// the same slope at the knee) toward the top height, which only the very highest summits come
// near. Peaks stay round instead of being cut flat at 255.
double rounded_rise(double u) {
  if (u <= kTerrain.cap_knee) return u;
  const double room = kTopRise - kTerrain.cap_knee;
  return kTerrain.cap_knee + room * (1.0 - exponential(-(u - kTerrain.cap_knee) / room));
}

}  // namespace

LandscapeMaps make_landscape_maps() {
  std::vector<double> e(static_cast<std::size_t>(kMapRows) * kMapColumns);
  for (int r = 0; r < kMapRows; ++r) {
    for (int c = 0; c < kMapColumns; ++c) e[static_cast<std::size_t>(r) * kMapColumns + c] = elevation(r, c);
  }
  auto at = [&](int r, int c) {
    r = (r % kMapRows + kMapRows) % kMapRows;
    c = (c % kMapColumns + kMapColumns) % kMapColumns;
    return e[static_cast<std::size_t>(r) * kMapColumns + c];
  };

  LandscapeMaps maps;
  maps.heights.resize(e.size());
  maps.colours.resize(e.size());
  for (int r = 0; r < kMapRows; ++r) {
    for (int c = 0; c < kMapColumns; ++c) {
      const auto i = static_cast<std::size_t>(r) * kMapColumns + c;
      const double h = e[i];
      int height;
      if (h > kTerrain.hill_level) {
        const double rise = rounded_rise((h - kTerrain.hill_level) * kTerrain.hill_scale);
        height = std::min(255, kFloorHeight + 1 + round_to_int(rise));
      } else {
        // The floor keeps a little relief below 153 that the effect flattens.
        height = std::clamp(kFloorHeight - round_to_int((kTerrain.hill_level - h) * 120.0), 0, kFloorHeight);
      }
      maps.heights[i] = static_cast<std::uint8_t>(height);

      // Lit from the far left: the slope toward the light brightens a cell.
      const double dx = at(r, c + 1) - at(r, c - 1);
      const double dy = at(r - 1, c) - at(r + 1, c);
      const double jitter = ((hash_cell(r, c, 0, 603) & 0xFF) / 255.0 - 0.5);
      // Steepness in height units per cell, as the hills are drawn.
      const double steep = std::sqrt(dx * dx + dy * dy) * 0.5 * kTerrain.hill_scale;
      Material m;
      double shade;
      if (h <= kTerrain.water_level) {
        m = water;
        shade = 0.75 - (kTerrain.water_level - h) * 1.6 + 0.25 * jitter;
      } else if (h <= kTerrain.water_level + kTerrain.shore_width) {
        m = shore;
        shade = 0.45 + (h - kTerrain.water_level) / kTerrain.shore_width * 0.35 + 0.2 * jitter;
      } else if (h <= kTerrain.hill_level) {
        m = meadow;
        shade = 0.55 + 0.5 * fbm2(c / 8.0, r / 8.0, 16, 32, 3, 0.5, 604) + 0.2 * jitter;
      } else {
        // Height picks the belt, slope moves it: steep faces show bare rock even low down, and
        // snow lies only where the summits are not too steep to hold it.
        const double band = (height - kFloorHeight) + 14.0 * jitter + 2.2 * steep;
        m = band < 30 ? grass : band < 58 ? forest : band < 86 ? rock : snow;
        if (m == snow && steep > 16.0) m = rock;
        shade = 0.55 + (-dx * 2.2 + dy * 1.2) * 2.4 + 0.12 * jitter;
      }
      const int s = std::clamp(round_to_int(shade * (kShades - 1)), 0, kShades - 1);
      maps.colours[i] = static_cast<std::uint8_t>(material_base(m) + s);
    }
  }

  Palette& p = maps.palette;
  set_colour(p, kSky, to_dac(hex(0x04060F)));
  const std::array<std::vector<Rgb>, kMaterials> ramps{{
      {hex(0x06103A), hex(0x123C86), hex(0x3C7CC4), hex(0xB4E0FF)},   // water
      {hex(0x3A3018), hex(0x8A7640), hex(0xC8B47A), hex(0xF0E6C0)},   // shore
      {hex(0x1C2A0C), hex(0x4A6A1E), hex(0x8AA23A), hex(0xD8D890)},   // meadow
      {hex(0x0E2A0E), hex(0x2E6A22), hex(0x64A43A), hex(0xC4E08A)},   // grass
      {hex(0x0A1A0C), hex(0x22401C), hex(0x4E6A2C), hex(0xA0B070)},   // forest
      {hex(0x201A16), hex(0x5A4C40), hex(0x968674), hex(0xE0D8C8)},   // rock
      {hex(0x404A66), hex(0x8C9AB8), hex(0xD0DCF0), hex(0xFFFFFF)},   // snow
  }};
  for (int m = 0; m < kMaterials; ++m) {
    set_ramp(p, material_base(static_cast<Material>(m)), material_base(static_cast<Material>(m)) + kShades - 1,
             ramps[static_cast<std::size_t>(m)]);
  }
  return maps;
}

}  // namespace halcyone::content
