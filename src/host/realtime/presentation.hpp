#pragma once
// The refreshes between the program's thread, which runs a little ahead of what is seen, and the
// thread that shows them: every retrace's snapshot is kept for a while, and the screen takes the
// latest one whose machine time has come on the pacing clock. Only whole snapshots of a completed
// refresh are handed over, so no picture is ever torn.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "pc/vga.hpp"

namespace halcyone::realtime {

class Presentation {
 public:
  // A third of a second of refreshes at 70 Hz: more than the program ever runs ahead.
  static constexpr std::size_t kKept = 24;

  Presentation();

  // Program thread: the snapshot of a retrace that has just begun.
  void push(const pc::VgaSnapshot& frame);
  // Any thread: copies into `into` the latest refresh whose time is at most `seen`, when it is a
  // later one than `into` holds already (or any, the first time after clear()). False when there
  // is none newer to show.
  bool take_due(pc::Nanos seen, pc::VgaSnapshot& into) const;
  // Any thread: the time of the earliest kept refresh later than `seen`, if one is kept.
  std::optional<pc::Nanos> next_after(pc::Nanos seen) const;
  // Drops what is kept (a new start, a seek back: the next machine counts its refreshes anew).
  void clear();

 private:
  mutable std::mutex mutex_;
  std::unique_ptr<std::array<pc::VgaSnapshot, kKept>> slots_;
  std::size_t next_ = 0;  // slot of the next push
  std::size_t count_ = 0;
  mutable bool cleared_ = false;  // the next refresh taken need not be a later one
};

}  // namespace halcyone::realtime
