#pragma once
// The music position that paces every effect, and the timer-driven clock that advances it when
// music is off.
#include <cstdint>

#include "pc/interrupts.hpp"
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

// Hooks the BIOS user tick (1Ch): one row every second tick, 64 rows to an order; chains to the
// handler it found.
class MusicClock {
 public:
  void music_clock_start(pc::Pc& pc);
  void music_clock_stop(pc::Pc& pc);
  std::uint16_t tick_counter() const { return ticks_; }

 private:
  void music_clock_tick(pc::Pc& pc);
  std::uint16_t ticks_ = 0;
  pc::InterruptHandler previous_;
};

}  // namespace halcyone
