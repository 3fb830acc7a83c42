// The pacing clock: it sleeps only while the machine is ahead, never moves machine time, follows
// the audio device while music plays, and re-anchors once after a stall.
#include "host/realtime/pacing_clock.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "host/realtime/audio_ring.hpp"

namespace halcyone::realtime {
namespace {

constexpr pc::Nanos kMs = 1'000'000;

class FakeTime final : public TimeSource {
 public:
  pc::Nanos steady_now() override { return now; }
  bool sleep_until(pc::Nanos t) override {
    sleeps.push_back(t);
    now = std::max(now, t) + late;
    return false;
  }
  pc::Nanos now = 5'000 * kMs;
  pc::Nanos late = 0;
  std::vector<pc::Nanos> sleeps;
};

TEST(PacingClock, SleepsOnlyWhileTheMachineIsAheadAndReanchorsAfterAStall) {
  FakeTime time;
  PacingClock clock(time, 90 * kMs);
  clock.hold(0);
  EXPECT_EQ(clock.now(), 0);
  clock.pace(PacingClock::kSteadyLead);  // within the lead: no sleep
  EXPECT_TRUE(time.sleeps.empty());
  time.late = 300'000;
  clock.pace(100 * kMs);
  ASSERT_EQ(time.sleeps.size(), 1u);
  EXPECT_EQ(clock.now(), 100 * kMs - PacingClock::kSteadyLead + 300'000);
  // Behind by less than the limit: runs on without a sleep.
  time.now += 200 * kMs;
  clock.pace(110 * kMs);
  EXPECT_EQ(time.sleeps.size(), 1u);
  EXPECT_EQ(clock.stalls(), 0);
  // Behind by more: the clock takes the lost time out, once.
  time.now += 3'000 * kMs;
  clock.pace(120 * kMs);
  EXPECT_EQ(clock.stalls(), 1);
  EXPECT_EQ(clock.now(), 120 * kMs);
  clock.pace(121 * kMs);
  EXPECT_EQ(clock.stalls(), 1);
}

TEST(PacingClock, TheAudioDeviceIsTheMasterWhileMusicPlays) {
  FakeTime time;
  PacingClock clock(time, 90 * kMs);
  AudioRing ring(clock, time, 8'192);
  clock.hold(0);
  ring.open(10'000);
  std::vector<std::int16_t> chunk(60, 1);  // 30 frames: 3 ms
  for (pc::Nanos end = 3 * kMs; end <= 90 * kMs; end += 3 * kMs) ring.push(chunk, end);
  EXPECT_FALSE(clock.audio_master());
  // A device that runs 1 % slow: the clock follows it, not the steady clock.
  std::vector<std::int16_t> buffer(512);  // 256 frames: 25.6 ms
  for (int k = 0; k < 200; ++k) {
    for (pc::Nanos end = 0; ring.queued_frames() < 600; end += 3 * kMs) ring.push(chunk, end);
    ring.pull(buffer);
    time.now += 25'856'000;  // 25.6 ms, 1 % late
  }
  EXPECT_TRUE(clock.audio_master());
  EXPECT_EQ(ring.underruns(), 0);
  const pc::Nanos device = ring.frames_played() * 100'000;  // ns a frame at 10 kHz
  EXPECT_NEAR(static_cast<double>(clock.now()), static_cast<double>(device), 30.0 * kMs);
  // A device that went silent for a second (the process stopped and resumed): the clock
  // re-anchors to it, and the sound that waited in the queue meanwhile is no underrun.
  time.now += 1'000 * kMs;
  ring.pull(buffer);
  EXPECT_EQ(clock.stalls(), 1);
  EXPECT_EQ(ring.underruns(), 0);
  EXPECT_NEAR(static_cast<double>(clock.now()),
              static_cast<double>(ring.frames_played() * 100'000 - 25'600'000), 1.0 * kMs);
  // An empty ring after the sound began is an underrun.
  while (ring.queued_frames() > 0) ring.pull(buffer);
  const auto before = ring.underruns();
  ring.pull(buffer);
  EXPECT_EQ(ring.underruns(), before + 1);
  // A seek drops the queue and the sound starts again from one chunk: the device's first short
  // buffers are its start, not an underrun; once a whole buffer came, a short one is again.
  ring.drop();
  ring.push(chunk, 500 * kMs);
  ring.pull(buffer);
  ring.pull(buffer);
  EXPECT_EQ(ring.underruns(), before + 1);
  for (pc::Nanos end = 503 * kMs; ring.queued_frames() < 600; end += 3 * kMs) ring.push(chunk, end);
  ring.pull(buffer);
  ring.pull(buffer);
  ring.pull(buffer);
  EXPECT_EQ(ring.underruns(), before + 2);
}

// An output with its own queue takes ahead of what it plays: only what it says it plays moves the
// clock, as the frames a device takes do.
TEST(PacingClock, AnOutputThatQueuesAheadLeadsByWhatItSaysItPlays) {
  FakeTime time;
  PacingClock clock(time, 90 * kMs);
  AudioRing ring(clock, time, 8'192);
  clock.hold(0);
  ring.heard(time.now, 0);  // before any sound: no word to take
  EXPECT_FALSE(clock.audio_master());
  ring.open(10'000);
  std::vector<std::int16_t> chunk(600, 1);  // 300 frames: 30 ms
  ring.push(chunk, 30 * kMs);
  ring.push(chunk, 60 * kMs);
  std::vector<std::int16_t> out(1'001);
  std::int64_t first = -1;
  EXPECT_EQ(ring.take(out, first), 1'000u);  // whole frames, no more than it holds
  EXPECT_EQ(first, 0);
  EXPECT_EQ(ring.take(out, first), 200u);
  EXPECT_EQ(first, 500);
  EXPECT_EQ(ring.take(out, first), 0u);
  EXPECT_EQ(first, 600);
  EXPECT_EQ(ring.underruns(), 0);
  EXPECT_FALSE(clock.audio_master());
  // Frame 150 plays now: machine time 15 ms is heard.
  ring.heard(time.now, 150);
  EXPECT_TRUE(clock.audio_master());
  EXPECT_EQ(clock.now(), 15 * kMs);
  time.now += 10 * kMs;
  ring.heard(time.now, 250);
  EXPECT_EQ(clock.now(), 25 * kMs);
  ring.close();
  ring.heard(time.now, 400);
  EXPECT_FALSE(clock.audio_master());
  // Opened again, the output's frames count from 0.
  ring.open(10'000);
  ring.push(chunk, 90 * kMs);
  EXPECT_EQ(ring.take(out, first), 600u);
  EXPECT_EQ(first, 0);
}

}  // namespace
}  // namespace halcyone::realtime
