#include "host/sdl/audio_output.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace halcyone::sdl {
namespace {

using namespace std::chrono_literals;
using Clock = UnderrunMeter::Clock;

TEST(AudioBuffer, AboutTwentyMilliseconds) {
  struct Case {
    int rate, frames;
  };
  const Case cases[] = {{10'000, 256}, {14'000, 256}, {18'000, 256}, {22'000, 512}, {44'100, 1024}};
  for (const Case& c : cases) EXPECT_EQ(audio_buffer_frames(c.rate), c.frames) << c.rate;
}

TEST(UnderrunMeter, CountsSlowRendersAndLateCallbacks) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> callbacks;  // start and render time, ms
    std::int64_t underruns;
  };
  const Case cases[] = {
      {"steady", {{0, 1}, {20, 1}, {40, 2}, {60, 1}}, 0},
      {"bursts the device asks for", {{0, 1}, {2, 1}, {55, 1}, {57, 1}}, 0},
      {"a render longer than its buffer", {{0, 1}, {20, 21}, {41, 1}}, 1},
      {"a callback three buffers late", {{0, 1}, {20, 1}, {81, 1}, {101, 1}}, 1},
  };
  for (const Case& c : cases) {
    UnderrunMeter meter(20ms);
    const Clock::time_point t0{};
    for (const auto& [start, render] : c.callbacks) {
      meter.callback(t0 + std::chrono::milliseconds(start),
                     t0 + std::chrono::milliseconds(start + render));
    }
    EXPECT_EQ(meter.underruns(), c.underruns) << c.what;
  }
}

// Counts what it is asked for; silence otherwise.
class CountingSource final : public pc::AudioSource {
 public:
  void render(std::span<std::int16_t> out) override {
    for (auto& s : out) s = 0;
    if (out.size() % 2 != 0) odd.store(true);
    if (std::this_thread::get_id() == caller) foreign.store(false);
    calls.fetch_add(1);
  }
  std::atomic<int> calls{0};
  std::atomic<bool> odd{false};
  std::atomic<bool> foreign{true};
  std::thread::id caller = std::this_thread::get_id();
};

class AudioOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
  }
  void TearDown() override { SDL_Quit(); }
};

bool wait_for(const std::function<bool()>& done) {
  const auto deadline = Clock::now() + 5s;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST_F(AudioOutputTest, PullsStereoFromTheSourceUntilClosed) {
  EXPECT_TRUE(AudioOutput::probe());
  CountingSource source;
  AudioOutput out;
  ASSERT_TRUE(out.open(22'000, &source));
  ASSERT_TRUE(wait_for([&] { return source.calls.load() >= 3; }));
  out.close();
  const int calls = source.calls.load();
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(source.calls.load(), calls);
  EXPECT_FALSE(source.odd.load());
  EXPECT_TRUE(source.foreign.load());  // SDL's own thread, not the caller's
  EXPECT_GE(out.frames_rendered(), 3 * 512);
}

TEST_F(AudioOutputTest, ShutdownRefusesLaterOpens) {
  CountingSource source;
  AudioOutput out;
  ASSERT_TRUE(out.open(14'000, &source));
  out.shutdown();
  EXPECT_FALSE(out.open(14'000, &source));
  EXPECT_FALSE(AudioOutput().open(22'000, nullptr));
}

}  // namespace
}  // namespace halcyone::sdl
