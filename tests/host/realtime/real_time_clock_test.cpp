#include "host/realtime/real_time_clock.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace halcyone::realtime {
namespace {

// A clock that sleeps by jumping, and can be made to lose time inside a sleep, as a stopped
// process does.
class StepSource final : public TimeSource {
 public:
  pc::Nanos steady_now() override { return now_; }
  bool sleep_until(pc::Nanos t) override {
    if (t > now_) now_ = t;
    now_ += late_;
    late_ = 0;
    return false;
  }
  void pass(pc::Nanos d) { now_ += d; }
  void oversleep(pc::Nanos d) { late_ = d; }

 private:
  pc::Nanos now_ = 7'000'000'000;  // any origin
  pc::Nanos late_ = 0;
};

TEST(RealTimeClock, FollowsTheHostClockFromItsStart) {
  StepSource source;
  source.pass(5);
  RealTimeClock clock(source);
  EXPECT_EQ(clock.now(), 0);
  source.pass(30'000'000'000);  // a key wait: machine time runs on with the host's
  EXPECT_EQ(clock.now(), 30'000'000'000);
  EXPECT_EQ(clock.wait_until(30'100'000'000).reached, 30'100'000'000);
  EXPECT_EQ(clock.stalls(), 0);
}

TEST(RealTimeClock, LatenessUpToTheLimitIsKeptAndBeyondItIsTakenOut) {
  struct Case {
    pc::Nanos late;
    pc::Nanos reached;
    int stalls;
  };
  const std::vector<Case> cases = {
      {1'000'000, 1'001'000'000, 0},
      {RealTimeClock::kStallLimit, 1'000'000'000 + RealTimeClock::kStallLimit, 0},
      {RealTimeClock::kStallLimit + 1, 1'000'000'000, 1},
      {5'000'000'000, 1'000'000'000, 1},
  };
  for (const Case& c : cases) {
    StepSource source;
    RealTimeClock clock(source);
    source.oversleep(c.late);
    const auto wait = clock.wait_until(1'000'000'000);
    EXPECT_EQ(wait.reached, c.reached) << c.late;
    EXPECT_EQ(clock.stalls(), c.stalls) << c.late;
    // After a stall the clock goes on from where it was.
    EXPECT_EQ(clock.wait_until(c.reached + 14'000'000).reached, c.reached + 14'000'000) << c.late;
  }
}

// Tiny steps ahead of the host's clock go by without a sleep, up to kLead; behind it or further
// ahead, the clock sleeps (or re-anchors) as before.
TEST(RealTimeClock, StepsWithinTheLeadDoNotSleep) {
  StepSource source;
  RealTimeClock clock(source);
  const pc::Nanos start = source.steady_now();
  pc::Nanos t = 0;
  for (int i = 0; i < 40; ++i) {
    t += 50'000;
    EXPECT_EQ(clock.wait_until(t).reached, t);
  }
  EXPECT_EQ(source.steady_now(), start);  // 2 ms in steps of 50 us: no sleep yet
  t += 50'000;
  EXPECT_EQ(clock.wait_until(t).reached, t);
  EXPECT_EQ(source.steady_now() - start, t);  // beyond the lead: slept until it came
  source.pass(RealTimeClock::kStallLimit * 4);  // then stopped: the next tiny step re-anchors
  EXPECT_EQ(clock.wait_until(t + 50'000).reached, t + 50'000);
  EXPECT_EQ(clock.stalls(), 1);
}

TEST(RealTimeClock, AStallOutsideAWaitIsTakenOutAtTheNextWait) {
  StepSource source;
  RealTimeClock clock(source);
  clock.wait_until(2'000'000'000);
  source.pass(5'000'000'000);  // stopped while computing
  EXPECT_EQ(clock.wait_until(2'010'000'000).reached, 2'010'000'000);
  EXPECT_EQ(clock.stalled(), 4'990'000'000);
  EXPECT_EQ(clock.now(), 2'010'000'000);
}

}  // namespace
}  // namespace halcyone::realtime
