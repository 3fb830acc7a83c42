/*
 * Converts floating-point colours to 6-bit DAC values, stores and fetches them as three
 * consecutive bytes of a flat palette, and fills palette ranges with gradients.
 */
#include "content/picture.hpp"

#include <cmath>

#include "content/content_math.hpp"

namespace halcyone::content {

Dac to_dac(Rgb c) {
  auto q = [](double v) { return static_cast<std::uint8_t>(round_to_int(clamp01(v) * 63.0)); };
  return {q(c.r), q(c.g), q(c.b)};
}

void set_colour(Palette& p, int index, Dac d) {
  const auto i = static_cast<std::size_t>(index) * 3;
  p[i] = d.r;
  p[i + 1] = d.g;
  p[i + 2] = d.b;
}

Dac colour(const Palette& p, int index) {
  const auto i = static_cast<std::size_t>(index) * 3;
  return {p[i], p[i + 1], p[i + 2]};
}

void set_ramp(Palette& p, int first, int last, const std::vector<Rgb>& stops) {
  const int n = last - first;
  for (int i = 0; i <= n; ++i) {
    // Position along the stops: with 3 stops over entries 0 to 4, entry 1 gets t = 0.5, halfway
    // between the first two. A range of one entry takes the first stop.
    const double t = n == 0 ? 0.0 : static_cast<double>(i) / n * (stops.size() - 1);
    const auto k = static_cast<std::size_t>(std::floor(t));
    const Rgb c = k + 1 >= stops.size() ? stops.back() : mix(stops[k], stops[k + 1], t - k);
    set_colour(p, first + i, to_dac(c));
  }
}

}  // namespace halcyone::content
