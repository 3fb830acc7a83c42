#pragma once
// The fifth effect: one full-screen picture coming up out of white, held until order 12, row 1,
// then faded to black.
#include <cstdint>

#include "pc/pc.hpp"

namespace halcyone {

// Reads 44,116 bytes. Leaves a cleared Screen under an all-black palette.
void run_still_picture(pc::Pc& pc, std::uint16_t stream);

}  // namespace halcyone
