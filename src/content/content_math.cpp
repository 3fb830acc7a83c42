/*
 * Supplies the arithmetic behind the generated pictures: elementary functions, random numbers,
 * hashes and repeating noise. The elementary functions shrink their argument to a small range, sum
 * a fixed number of series terms and undo the reduction. The noise functions hash wrapped lattice
 * coordinates with a seed, so equal arguments give equal results and the pattern tiles at its
 * period. Layered noise sums several such calls at doubling frequency. Only Rng keeps a changing
 * state, so its results depend on the order of calls.
 */
#include "content/content_math.hpp"

#include <array>
#include <cmath>

namespace halcyone::content {

double sine(double x) {
  // Reduce to -pi..pi, then to -pi/2..pi/2, where the series converges fast.
  x -= kTau * std::floor((x + kPi) / kTau);
  // Mirroring about pi/2 keeps the sine: 2.0 becomes pi - 2.0 = 1.14.
  if (x > kPi / 2) x = kPi - x;
  if (x < -kPi / 2) x = -kPi - x;
  const double x2 = x * x;
  double term = x;
  double sum = x;
  for (int n = 1; n <= 9; ++n) {
    // Turns the last term into the next, x^(2n+1) / (2n+1)! with alternating sign. At pi/2 the
    // first term left out is below 3e-16.
    term *= -x2 / ((2.0 * n) * (2.0 * n + 1.0));
    sum += term;
  }
  return sum;
}

double cosine(double x) { return sine(x + kPi / 2); }

double exponential(double x) {
  // The limits keep the result inside the range of a double and k small enough for the cast to
  // int.
  if (x < -700) return 0.0;
  if (x > 700) x = 700;
  constexpr double kLn2 = 0.69314718055994530942;
  // Splits x into k ln 2 + r with r at most about 0.35 either way, so the series is short and 2^k
  // is applied exactly by ldexp. For x = 1, k is 1 and r is 0.307: 1.359 x 2 = 2.718.
  const double k = std::floor(x / kLn2 + 0.5);
  const double r = x - k * kLn2;
  double term = 1.0;
  double sum = 1.0;
  for (int n = 1; n <= 14; ++n) {
    term *= r / n;
    sum += term;
  }
  return std::ldexp(sum, static_cast<int>(k));
}

// Needs x above 0; power filters out the rest before calling.
double logarithm(double x) {
  int e = 0;
  double m = std::frexp(x, &e);  // x = m * 2^e, m in [0.5, 1)
  constexpr double kSqrtHalf = 0.70710678118654752440;
  // Moves m to 0.707..1.414, centred on 1, where s is small. For 8, frexp gives 0.5 and 4; this
  // makes them 1 and 3, so the result is 3 ln 2.
  if (m < kSqrtHalf) {
    m *= 2.0;
    --e;
  }
  // log(m) = 2 atanh(s), s = (m - 1) / (m + 1), |s| < 0.172
  const double s = (m - 1.0) / (m + 1.0);
  const double s2 = s * s;
  double term = s;
  double sum = s;
  for (int n = 1; n <= 12; ++n) {
    term *= s2;
    sum += term / (2.0 * n + 1.0);
  }
  constexpr double kLn2 = 0.69314718055994530942;
  return 2.0 * sum + e * kLn2;
}

// A base of zero or less gives 0 whatever the exponent, even for an exponent of 0.
double power(double x, double y) { return x <= 0.0 ? 0.0 : exponential(y * logarithm(x)); }

namespace {

double arctangent_small(double t) {  // |t| <= tan(pi/12)
  const double t2 = t * t;
  double term = t;
  double sum = t;
  for (int n = 1; n <= 14; ++n) {
    term *= -t2;
    sum += term / (2.0 * n + 1.0);
  }
  return sum;
}

double arctangent(double t) {
  bool negative = t < 0;
  if (negative) t = -t;
  bool inverted = t > 1.0;
  // Uses atan(t) = pi/2 - atan(1/t) to bring t down to 0..1.
  if (inverted) t = 1.0 / t;
  constexpr double kTan15 = 0.26794919243112270647;
  constexpr double kInvSqrt3 = 0.57735026918962576451;
  double a;
  if (t > kTan15) {
    // Subtracts the angle pi/6 by the tangent difference formula, which leaves an argument within
    // the short series' range. For t = 1 it is 0.268, and pi/6 + pi/12 gives pi/4.
    a = kPi / 6 + arctangent_small((t - kInvSqrt3) / (1.0 + t * kInvSqrt3));
  } else {
    a = arctangent_small(t);
  }
  // Undone in reverse order: the inversion was made on the positive value, so the sign comes last.
  if (inverted) a = kPi / 2 - a;
  return negative ? -a : a;
}

}  // namespace

double arctangent2(double y, double x) {
  // Handled first to avoid dividing by zero; the origin gives angle 0.
  if (x == 0.0) return y > 0 ? kPi / 2 : (y < 0 ? -kPi / 2 : 0.0);
  const double a = arctangent(y / x);
  if (x > 0) return a;
  // The quotient cannot tell opposite quadrants apart, so the left half is turned by pi: y = 1, x
  // = -1 gives -pi/4 + pi = 3pi/4.
  return y >= 0 ? a + kPi : a - kPi;
}

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
int round_to_int(double v) { return static_cast<int>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

// A SplitMix64 step: the state advances by a fixed odd constant, a copy is mixed, and its upper 32
// bits are returned.
std::uint32_t Rng::next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
}

// At least 0 and always below 1, since the largest draw is 2^32 - 1.
double Rng::uniform() { return next() * (1.0 / 4294967296.0); }

// Scales one draw to 0..n-1 by taking the high half of the product: for n = 6 a draw of 2^31 gives
// 3. n must not be negative.
int Rng::below(int n) { return static_cast<int>((static_cast<std::uint64_t>(next()) * static_cast<std::uint64_t>(n)) >> 32); }

// Each step can be inverted, so different inputs never share a result; 0 stays 0.
std::uint32_t hash32(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

std::uint32_t hash_cell(int x, int y, int z, std::uint32_t seed) {
  // Unsigned arithmetic lets negative coordinates and overflow wrap in a defined way.
  return hash32(seed * 0x9E3779B9u + static_cast<std::uint32_t>(x) * 0x85EBCA6Bu +
                hash32(static_cast<std::uint32_t>(y) * 0xC2B2AE35u + static_cast<std::uint32_t>(z) * 0x27D4EB2Fu));
}

namespace {

int wrap(int v, int period) {
  // The remainder takes the sign of v: -1 with period 64 gives -1, which becomes 63. The period
  // must be positive.
  const int m = v % period;
  return m < 0 ? m + period : m;
}

// Runs from 0 to 1 with zero first and second derivatives at both ends, so neighbouring cells join
// without a visible crease.
double fade(double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }

const std::array<std::array<double, 2>, 32>& directions2() {
  // Built once on first use; the language makes that initialisation safe when several threads
  // arrive together.
  static const std::array<std::array<double, 2>, 32> table = [] {
    std::array<std::array<double, 2>, 32> t{};
    for (int i = 0; i < 32; ++i) {
      const double a = kTau * (i + 0.5) / 32.0;
      t[static_cast<std::size_t>(i)] = {cosine(a), sine(a)};
    }
    return t;
  }();
  return table;
}

// The twelve cube edge directions, four of them repeated to fill 16 entries so that a 4-bit mask
// can choose one.
constexpr std::array<std::array<double, 3>, 16> kDirections3{{
    {1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1}, {-1, 0, 1}, {1, 0, -1}, {-1, 0, -1},
    {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}, {1, 1, 0}, {-1, 1, 0}, {0, -1, 1}, {0, -1, -1},
}};

}  // namespace

double noise2(double x, double y, int px, int py, std::uint32_t seed) {
  const double fx = std::floor(x);
  const double fy = std::floor(y);
  const int ix = static_cast<int>(fx);
  const int iy = static_cast<int>(fy);
  const double dx = x - fx;
  const double dy = y - fy;
  const auto& dirs = directions2();
  auto corner = [&](int cx, int cy) {
    // Only the hashed corner is wrapped; the offset below uses the unwrapped one, so the distance
    // stays right across the tiling edge.
    const auto& g = dirs[hash_cell(wrap(ix + cx, px), wrap(iy + cy, py), 0, seed) & 31u];
    return g[0] * (dx - cx) + g[1] * (dy - cy);
  };
  const double u = fade(dx);
  const double v = fade(dy);
  const double a = mix(corner(0, 0), corner(1, 0), u);
  const double b = mix(corner(0, 1), corner(1, 1), u);
  // The blend reaches about 0.7 at most, so 1.45 stretches it to nearly the full range and the
  // clamp trims the slight excess.
  return clamp(1.45 * mix(a, b, v), -1.0, 1.0);
}

double noise3(double x, double y, double z, int px, int py, int pz, std::uint32_t seed) {
  const double fx = std::floor(x);
  const double fy = std::floor(y);
  const double fz = std::floor(z);
  const int ix = static_cast<int>(fx);
  const int iy = static_cast<int>(fy);
  const int iz = static_cast<int>(fz);
  const double dx = x - fx;
  const double dy = y - fy;
  const double dz = z - fz;
  // With a period of 64, cell 63 has its far corner at 0, which is why corner receives the offsets
  // separately.
  const int x0 = wrap(ix, px), x1 = wrap(ix + 1, px);
  const int y0 = wrap(iy, py), y1 = wrap(iy + 1, py);
  const int z0 = wrap(iz, pz), z1 = wrap(iz + 1, pz);
  auto corner = [&](int cx, int cy, int cz, double ox, double oy, double oz) {
    const auto& g = kDirections3[hash_cell(cx, cy, cz, seed) & 15u];
    return g[0] * ox + g[1] * oy + g[2] * oz;
  };
  const double u = fade(dx);
  const double v = fade(dy);
  const double w = fade(dz);
  const double a = mix(mix(corner(x0, y0, z0, dx, dy, dz), corner(x1, y0, z0, dx - 1, dy, dz), u),
                       mix(corner(x0, y1, z0, dx, dy - 1, dz), corner(x1, y1, z0, dx - 1, dy - 1, dz), u), v);
  const double b = mix(mix(corner(x0, y0, z1, dx, dy, dz - 1), corner(x1, y0, z1, dx - 1, dy, dz - 1), u),
                       mix(corner(x0, y1, z1, dx, dy - 1, dz - 1), corner(x1, y1, z1, dx - 1, dy - 1, dz - 1), u), v);
  return clamp(mix(a, b, w), -1.0, 1.0);
}

double fbm2(double x, double y, int px, int py, int octaves, double gain, std::uint32_t seed) {
  double sum = 0.0;
  double amplitude = 1.0;
  double norm = 0.0;
  for (int o = 0; o < octaves; ++o) {
    // A seed of its own for each octave keeps the layers from repeating one pattern at different
    // scales.
    sum += amplitude * noise2(x, y, px, py, seed + static_cast<std::uint32_t>(o) * 1013u);
    norm += amplitude;
    amplitude *= gain;
    x *= 2.0;
    y *= 2.0;
    // The period doubles with the coordinates, so the sum still tiles at the caller's original
    // period.
    px *= 2;
    py *= 2;
  }
  // Dividing by the total weight keeps the sum within -1..1 for a positive gain; three octaves at
  // 0.5 weigh 1.75. At least one octave is needed, or this is 0 / 0.
  return sum / norm;
}

double fbm3(double x, double y, double z, int px, int py, int pz, int octaves, double gain,
            std::uint32_t seed) {
  double sum = 0.0;
  double amplitude = 1.0;
  double norm = 0.0;
  for (int o = 0; o < octaves; ++o) {
    sum += amplitude * noise3(x, y, z, px, py, pz, seed + static_cast<std::uint32_t>(o) * 1013u);
    norm += amplitude;
    amplitude *= gain;
    x *= 2.0;
    y *= 2.0;
    z *= 2.0;
    px *= 2;
    py *= 2;
    pz *= 2;
  }
  return sum / norm;
}

// Finds the two nearest of the points scattered one to a cell, searching the cell and its eight
// neighbours. Distances are in cell widths, not in units of u and v.
CellDistance cellular2(double u, double v, int cells, std::uint32_t seed) {
  const double x = u * cells;
  const double y = v * cells;
  const int cx = static_cast<int>(std::floor(x));
  const int cy = static_cast<int>(std::floor(y));
  CellDistance best{1e9, 1e9, 0};
  for (int j = -1; j <= 1; ++j) {
    for (int i = -1; i <= 1; ++i) {
      const std::uint32_t h = hash_cell(wrap(cx + i, cells), wrap(cy + j, cells), 7, seed);
      // The two halves of the hash place the point inside its cell, each from 0 to just below 1.
      const double ox = (h & 0xFFFF) / 65536.0;
      const double oy = (h >> 16) / 65536.0;
      const double dx = cx + i + ox - x;
      const double dy = cy + j + oy - y;
      const double d = std::sqrt(dx * dx + dy * dy);
      if (d < best.nearest) {
        // The old nearest must move to second place before it is overwritten.
        best.second = best.nearest;
        best.nearest = d;
        best.id = h;
      } else if (d < best.second) {
        best.second = d;
      }
    }
  }
  return best;
}

}  // namespace halcyone::content
