#pragma once
// The second effect: a 160 x 100 animation enlarged to the full screen, played once, then the
// magnifying lens bouncing over its last image until order 5, and a fade to white.
#include <cstdint>

#include "effects/animation/lens.hpp"
#include "pc/pc.hpp"

namespace halcyone {

inline constexpr LensLimits kLensAnimationLimits{100, 145, 4, 100, 220};

// Reads 470,273 bytes. Leaves the last image on the Screen under an all-white palette.
void run_lens_animation(pc::Pc& pc, std::uint16_t stream);

}  // namespace halcyone
