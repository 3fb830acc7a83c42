/*
 * Gives effects a plain copy of the shared music position, charging machine time for reading it
 * but none for setting the order.
 */
#include "services/music_position.hpp"

#include <atomic>

namespace halcyone {

Position music_position(pc::Pc& pc) {
  pc.spend(pc::kMusicPositionRead);
  auto& position = pc.music_position();
  Position p;
  p.order = position.order.load(std::memory_order_relaxed);
  p.row = position.row.load(std::memory_order_relaxed);
  return p;
}

void set_music_order(pc::Pc& pc, std::uint8_t order) {
  pc.music_position().order.store(order, std::memory_order_relaxed);
}

}  // namespace halcyone
