/*
 * Keeps the latest refreshes in a ring, so that a host can show the one that belongs to the time
 * now seen. push overwrites the oldest slot once the ring is full; take_due and next_after search
 * back from the newest.
 */
#include "host/realtime/presentation.hpp"

namespace halcyone::realtime {

Presentation::Presentation() : slots_(std::make_unique<std::array<pc::VgaSnapshot, kKept>>()) {}

void Presentation::push(const pc::VgaSnapshot& frame) {
  const std::lock_guard lock(mutex_);
  (*slots_)[next_] = frame;
  next_ = (next_ + 1) % kKept;
  if (count_ < kKept) ++count_;
}

bool Presentation::take_due(pc::Nanos seen, pc::VgaSnapshot& into) const {
  const std::lock_guard lock(mutex_);
  // Newest first; the slots hold refreshes in order of their time.
  for (std::size_t k = 1; k <= count_; ++k) {
    const pc::VgaSnapshot& frame = (*slots_)[(next_ + kKept - k) % kKept];
    if (frame.time > seen) continue;
    // The newest due refresh is already on show. After a clear this test is skipped once, so a
    // lower frame number is accepted too.
    if (frame.frame <= into.frame && !cleared_) return false;
    into = frame;
    cleared_ = false;
    return true;
  }
  return false;
}

std::optional<pc::Nanos> Presentation::next_after(pc::Nanos seen) const {
  const std::lock_guard lock(mutex_);
  std::optional<pc::Nanos> next;
  for (std::size_t k = 1; k <= count_; ++k) {
    const pc::VgaSnapshot& frame = (*slots_)[(next_ + kKept - k) % kKept];
    if (frame.time <= seen) break;
    // Ends as the earliest refresh still to come: with times 10, 20 and 30 and seen = 15, it is
    // 30, then 20.
    next = frame.time;
  }
  return next;
}

void Presentation::clear() {
  const std::lock_guard lock(mutex_);
  next_ = count_ = 0;
  cleared_ = true;
}

}  // namespace halcyone::realtime
