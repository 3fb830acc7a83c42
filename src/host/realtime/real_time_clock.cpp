#include "host/realtime/real_time_clock.hpp"

namespace halcyone::realtime {

RealTimeClock::RealTimeClock(TimeSource& source) : source_(source), anchor_(source.steady_now()) {}

void RealTimeClock::restart() {
  anchor_ = source_.steady_now();
  stalls_ = 0;
  stalled_ = 0;
}

pc::Nanos RealTimeClock::now() const { return source_.steady_now() - anchor_; }

RealTimeClock::Wait RealTimeClock::wait_until(pc::Nanos target) {
  Wait wait;
  const pc::Nanos ahead = target - now();
  if (ahead > 0 && ahead <= kLead) {
    wait.reached = target;
    return wait;
  }
  // A target already past needs no sleep, only the check for a stall.
  if (ahead > 0) wait.woken = source_.sleep_until(anchor_ + target);
  wait.reached = now();
  if (!wait.woken && wait.reached - target > kStallLimit) {
    // The host was away: take the time it lost out of the machine's.
    const pc::Nanos lost = wait.reached - target;
    anchor_ += lost;
    stalled_ += lost;
    ++stalls_;
    wait.reached = target;
  }
  return wait;
}

}  // namespace halcyone::realtime
