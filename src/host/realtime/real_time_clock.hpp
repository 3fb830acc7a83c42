#pragma once
// Real-time pacing, shared by every host that plays in real time (the window and the browser page).
// Machine time follows the host's steady clock from an anchor. It runs on through the BIOS key
// waits, as the PC's timer does; when the host itself stalls (the process stopped and resumed, a
// suspended laptop, a hidden page, a debugger) for more than kStallLimit past where the program
// asked to be, the clock re-anchors: machine time goes on from where it was, so no burst of ticks,
// frames or audio reaches the program.
#include "pc/costs.hpp"

namespace halcyone::realtime {

// The host's steady clock, in nanoseconds from any fixed origin. Tests put their own in its place.
class TimeSource {
 public:
  virtual ~TimeSource() = default;
  virtual pc::Nanos steady_now() = 0;
  // Sleeps until steady time `t` (returns at once when it has passed). True when something woke
  // the sleep early, for a host that wakes it to stop the run.
  virtual bool sleep_until(pc::Nanos t) = 0;
};

class RealTimeClock {
 public:
  // Later than this past the time asked for is a stall of the host, not a slow step.
  static constexpr pc::Nanos kStallLimit = 250'000'000;
  // Machine time may run this far ahead of the host's clock without a sleep, so that the many
  // tiny costs (50 us a read of the music position) sleep in steps of this, not one by one.
  static constexpr pc::Nanos kLead = 2'000'000;

  // Machine time 0 is now.
  explicit RealTimeClock(TimeSource& source);
  // Machine time 0 is now again: the machine is switched on when the program starts.
  void restart();

  // Machine time on the host's clock, as it stands (no re-anchoring: a key wait lets it run).
  pc::Nanos now() const;

  struct Wait {
    pc::Nanos reached = 0;  // machine time after the wait: at least the target unless woken
    bool woken = false;     // the sleep was woken early
  };
  // Sleeps until machine time `target` has come; returns at once when it is less than kLead
  // ahead. Waking later than kStallLimit past it re-anchors the clock so that the wait ends at
  // `target` exactly.
  Wait wait_until(pc::Nanos target);

  // How often the clock re-anchored, and the host time it took out.
  int stalls() const { return stalls_; }
  pc::Nanos stalled() const { return stalled_; }

 private:
  TimeSource& source_;
  pc::Nanos anchor_;  // steady time of machine time 0
  int stalls_ = 0;
  pc::Nanos stalled_ = 0;
};

}  // namespace halcyone::realtime
