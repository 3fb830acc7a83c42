#include "startup/clock/music_clock.hpp"

#include <atomic>

namespace halcyone {

void MusicClock::music_clock_start(pc::Pc& pc) {
  previous_ = pc.vectors().get(pc::kUserTimerVector);
  pc.vectors().set(pc::kUserTimerVector, [this, &pc] { music_clock_tick(pc); });
  ticks_ = 0;
}

void MusicClock::music_clock_stop(pc::Pc& pc) { pc.vectors().set(pc::kUserTimerVector, previous_); }

void MusicClock::music_clock_tick(pc::Pc& pc) {
  ++ticks_;
  if (ticks_ == 2) {
    ticks_ = 0;
    auto& position = pc.music_position();
    const auto row = static_cast<std::uint8_t>(position.row.load(std::memory_order_relaxed) + 1);
    if (row < 64) {
      position.row.store(row, std::memory_order_relaxed);
    } else {
      // One order is 64 rows; the order byte wraps from 255 to 0 as an 8-bit increment does.
      position.row.store(0, std::memory_order_relaxed);
      const std::uint8_t order = position.order.load(std::memory_order_relaxed);
      position.order.store(static_cast<std::uint8_t>(order + 1), std::memory_order_relaxed);
    }
  }
  // Whatever else hangs on the user tick keeps working.
  if (previous_) previous_();
}

}  // namespace halcyone
