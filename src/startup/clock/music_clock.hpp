#pragma once
// The timer-driven clock that advances the music position when music is off.
#include <cstdint>

#include "pc/interrupts.hpp"
#include "pc/pc.hpp"
#include "services/music_position.hpp"

namespace halcyone {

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
