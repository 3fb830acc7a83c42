#pragma once
// The music position that paces every effect: read and set by the effects, advanced by the
// module player or, with music off, by the timer-driven clock.
#include <cstdint>

#include "pc/pc.hpp"

namespace halcyone {

struct Position {
  std::uint8_t order = 0;
  std::uint8_t row = 0;
};

// Reads the order byte, then the row byte, each on its own (the pair is not read as one unit).
// Each read of the position costs pc::kMusicPositionRead of machine time.
Position music_position(pc::Pc& pc);
// Writes the order byte alone.
void set_music_order(pc::Pc& pc, std::uint8_t order);

}  // namespace halcyone
