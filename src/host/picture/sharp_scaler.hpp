#pragma once
// The picture scaled to a w x h place the way a window shows it: each VGA pixel blown up by whole
// numbers without smoothing (prescale_for), then smoothed down into the place, so that only the
// seams between VGA pixels blend and the picture stays sharp at any size. Done on the CPU once
// per new picture, so that a renderer without a GPU only copies the result.
#include <cstdint>
#include <span>
#include <vector>

namespace halcyone::picture {

class SharpScaler {
 public:
  void resize(int w, int h);
  int width() const { return static_cast<int>(columns_.size()); }
  int height() const { return static_cast<int>(rows_.size()); }
  // Scales the 320 x 200 picture (0xFFRRGGBB) into rows of `pitch` pixels at `out`.
  void scale(std::span<const std::uint32_t, 64'000> argb, std::uint32_t* out, int pitch);

 private:
  // One output pixel of an axis: source pixels a and b, b weighing `weight` / 256 (0: a alone).
  struct Tap {
    std::uint16_t a = 0, b = 0, weight = 0;
  };
  static std::vector<Tap> taps(int source, int target, int factor);

  // Neighbouring output columns with the same tap, as one run.
  struct Run {
    Tap tap;
    std::uint16_t count = 0;
  };

  std::vector<Tap> columns_, rows_;
  std::vector<Run> column_runs_;
  std::vector<std::uint32_t> widened_;  // the 200 source rows, each scaled across
};

}  // namespace halcyone::picture
