#pragma once
// Arithmetic for the generators: a seeded generator, our own sine, exponential and arctangent
// (built from + - * / only, so that no libm difference reaches the bytes), and periodic noise,
// so that textures tile and animations loop by construction.
#include "content/strict_float.hpp"

#include <cstdint>

namespace halcyone::content {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kTau = 2.0 * kPi;

double sine(double x);
double cosine(double x);
double exponential(double x);
double logarithm(double x);  // x > 0
double power(double x, double y);  // x > 0
double arctangent2(double y, double x);  // -pi..pi

inline double clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline double clamp01(double v) { return clamp(v, 0.0, 1.0); }
inline double mix(double a, double b, double t) { return a + (b - a) * t; }
inline double smoothstep(double e0, double e1, double x) {
  const double t = clamp01((x - e0) / (e1 - e0));
  return t * t * (3.0 - 2.0 * t);
}
// Nearest integer, halves away from zero.
int round_to_int(double v);

// Small deterministic generator (SplitMix64).
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint32_t next();
  double uniform();                  // [0, 1)
  int below(int n);                  // 0..n-1

 private:
  std::uint64_t state_;
};

std::uint32_t hash32(std::uint32_t x);
std::uint32_t hash_cell(int x, int y, int z, std::uint32_t seed);

// Gradient noise in -1..1 that repeats every `px` units in x, `py` in y (and `pz` in z).
double noise2(double x, double y, int px, int py, std::uint32_t seed);
double noise3(double x, double y, double z, int px, int py, int pz, std::uint32_t seed);

// Sums of octaves, each twice the frequency (and period) of the one before.
double fbm2(double x, double y, int px, int py, int octaves, double gain, std::uint32_t seed);
double fbm3(double x, double y, double z, int px, int py, int pz, int octaves, double gain,
            std::uint32_t seed);

// Distance to the nearest of `cells`x`cells` jittered points on the unit torus, and to the second
// nearest (for cell edges), both in cell units.
struct CellDistance {
  double nearest;
  double second;
  std::uint32_t id;
};
CellDistance cellular2(double u, double v, int cells, std::uint32_t seed);

}  // namespace halcyone::content
