/*
 * Checks the sound output on SDL's dummy audio driver, so no sound card is needed. One test fills
 * a ring, lets SDL's thread drain it and polls the ring's count of frames played; the other checks
 * that a shut-down output stays shut. The ring and its clock share one time source and are
 * declared before the output, so they outlive it.
 */
#include "host/sdl/audio_output.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace halcyone::sdl {
namespace {

using namespace std::chrono_literals;

TEST(AudioBuffer, AboutTwentyMilliseconds) {
  struct Case {
    int rate, frames;
  };
  // Powers of two near 20 ms: at 22'000 Hz that is 440 frames, so 512; at 18'000 Hz it is 360,
  // closer to 256 than to 512.
  const Case cases[] = {{10'000, 256}, {14'000, 256}, {18'000, 256}, {22'000, 512}, {44'100, 1024}};
  for (const Case& c : cases) EXPECT_EQ(audio_buffer_frames(c.rate), c.frames) << c.rate;
}

// The steady clock, for a ring on a real device.
class SteadyTime final : public realtime::TimeSource {
 public:
  pc::Nanos steady_now() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  bool sleep_until(pc::Nanos) override { return false; }
};

class AudioOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the audio subsystem starts, because SDL picks its driver then.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
  }
  void TearDown() override { SDL_Quit(); }
};

bool wait_for(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// SDL's own thread takes what the ring holds, a buffer at a time, and tells the clock so.
TEST_F(AudioOutputTest, TakesFromTheRingUntilClosed) {
  EXPECT_TRUE(AudioOutput::probe());
  SteadyTime time;
  realtime::PacingClock clock(time, kAudioLead);
  realtime::AudioRing ring(clock, time, kAudioRingFrames);
  ring.open(22'000);
  // 2'048 frames of two samples, more than the 1'536 waited for below, so one push is enough.
  const std::vector<std::int16_t> chunk(2 * 2'048, 7);
  ring.push(chunk, 93'000'000);
  AudioOutput out;
  ASSERT_TRUE(out.open(22'000, &ring));
  ASSERT_TRUE(wait_for([&] { return ring.frames_played() >= 3 * 512; }));
  EXPECT_TRUE(clock.audio_master());
  out.close();
  const std::int64_t played = ring.frames_played();
  // Longer than two buffers of 512 frames (23 ms each), so a device still running would move the
  // count.
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(ring.frames_played(), played);
}

TEST_F(AudioOutputTest, ShutdownRefusesLaterOpens) {
  SteadyTime time;
  realtime::PacingClock clock(time, kAudioLead);
  realtime::AudioRing ring(clock, time, kAudioRingFrames);
  AudioOutput out;
  ASSERT_TRUE(out.open(14'000, &ring));
  out.shutdown();
  EXPECT_FALSE(out.open(14'000, &ring));
  EXPECT_FALSE(AudioOutput().open(22'000, nullptr));
}

}  // namespace
}  // namespace halcyone::sdl
