#include <gtest/gtest.h>

#include <vector>

#include "pc/fake_host.hpp"
#include "pc/pc.hpp"

namespace halcyone::pc {
namespace {

constexpr Nanos kSecond = 1'000'000'000;

class ClockTest : public ::testing::Test {
 protected:
  // Counts the user ticks and when they came.
  void count_ticks() {
    pc.vectors().set(kUserTimerVector, [this] { ticks.push_back(pc.now()); });
  }
  testing::FakeHost host;
  Pc pc{MachineProfile{}, host};
  std::vector<Nanos> ticks;
};

TEST(RetraceWindow, Bounds) {
  testing::FakeHost host;
  const Pc pc(MachineProfile{}, host);
  struct Case {
    Nanos t;
    bool inside;
    Nanos next;
  };
  const Nanos r5 = retrace_start(5);
  const Case cases[] = {
      {0, false, retrace_start(0)},
      {retrace_start(0) - 1, false, retrace_start(0)},
      {retrace_start(0), true, retrace_start(0)},
      {r5 + kRetraceLength - 1, true, r5},
      {r5 + kRetraceLength, false, retrace_start(6)},
      {refresh_start(6), false, retrace_start(6)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc.in_retrace(c.t), c.inside) << c.t;
    EXPECT_EQ(pc.next_retrace(c.t), c.next) << c.t;
  }
  EXPECT_EQ(retrace_start(1) - retrace_start(0), 14'268'123);  // 359,200 dots at 25.175 MHz
}

TEST_F(ClockTest, StatusReadInsideTheWindowIsImmediate) {
  pc.idle_until(retrace_start(3) + 10);
  EXPECT_EQ(pc.in8(kInputStatusPort), kRetraceBit);
  EXPECT_EQ(pc.in8(kInputStatusPort), kRetraceBit);
  EXPECT_EQ(pc.now(), retrace_start(3) + 10);
}

TEST_F(ClockTest, StatusReadOutsideIdlesToTheWindow) {
  pc.idle_until(retrace_start(3) + kRetraceLength);
  EXPECT_EQ(pc.in8(kInputStatusPort), 0);
  EXPECT_EQ(pc.now(), retrace_start(4));
  EXPECT_EQ(pc.in8(kInputStatusPort), kRetraceBit);
  pc.spend(kRetraceLength);
  EXPECT_EQ(pc.in8(kInputStatusPort), 0);  // the window has closed again
  EXPECT_EQ(pc.now(), retrace_start(5));

  // A wait loop from power-on ends at the first retrace.
  testing::FakeHost other_host;
  Pc other(MachineProfile{}, other_host);
  while ((other.in8(kInputStatusPort) & kRetraceBit) == 0) {
  }
  EXPECT_EQ(other.now(), 13'090'000);
}

// A host that wakes late never moves machine time: every retrace wait meets its window, and
// back-to-back waits (a fade's steps) each meet the next one.
TEST(RealTimeClock, ALateWakeNeverMovesMachineTime) {
  testing::LateHost host(200'000);  // wakes well after the 64 us window has closed
  Pc pc(MachineProfile{}, host);
  for (int frame = 0; frame < 3; ++frame) {
    int reads = 0;
    while ((pc.in8(kInputStatusPort) & kRetraceBit) == 0) ++reads;
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(pc.now(), retrace_start(frame));
    EXPECT_EQ(host.wall, retrace_start(frame) + 200'000);
    pc.spend(1'000'000);
  }
  EXPECT_EQ(host.frames, (std::vector<std::int64_t>{0, 1, 2}));
  EXPECT_GT(host.paces, 0);
}

TEST_F(ClockTest, TimerTicksAtTheBiosRate) {
  count_ticks();
  pc.idle_until(kSecond);
  ASSERT_EQ(ticks.size(), 18u);
  EXPECT_EQ(ticks[0], 54'925'401);
  for (std::size_t i = 0; i < ticks.size(); ++i) EXPECT_EQ(ticks[i], timer_tick_time(i + 1));
  pc.idle_until(timer_tick_time(19) - 1);
  EXPECT_EQ(ticks.size(), 18u);
  pc.spend(1);
  EXPECT_EQ(ticks.size(), 19u);
  // No drift: ten minutes later the count is still exact.
  pc.idle_until(600 * kSecond);
  EXPECT_EQ(ticks.size(), 10'923u);  // 600 * 1,193,182 / 65,536 = 10,923.8
}

TEST_F(ClockTest, TicksWhileMaskedComeAtSti) {
  count_ticks();
  pc.cli();
  pc.idle_until(timer_tick_time(1) + 100);
  EXPECT_TRUE(ticks.empty());
  pc.sti();
  EXPECT_EQ(ticks, (std::vector<Nanos>{timer_tick_time(1) + 100}));

  // The interrupt controller holds one request: three ticks under one long cli come as one.
  pc.cli();
  pc.idle_until(timer_tick_time(4) + 100);
  pc.sti();
  EXPECT_EQ(ticks.size(), 2u);
  pc.idle_until(timer_tick_time(5));
  EXPECT_EQ(ticks.size(), 3u);
}

TEST_F(ClockTest, ASlowHandlerIsNotReentered) {
  int depth = 0, deepest = 0, calls = 0;
  InterruptHandler previous = pc.vectors().get(kUserTimerVector);
  pc.vectors().set(kUserTimerVector, [&] {
    deepest = std::max(deepest, ++depth);
    ++calls;
    if (calls == 1) pc.spend(60'000'000);  // longer than a tick period
    previous();
    --depth;
  });
  pc.idle_until(timer_tick_time(1));
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(calls, 2);  // the tick that fell inside was taken right after
}

TEST_F(ClockTest, RefreshesAtSeventyHertz) {
  pc.bios_set_video_mode(0x13);
  pc.video_fill(0, 10, 9);
  pc.idle_until(kSecond);
  EXPECT_EQ(pc.refreshes(), 70);
  pc.idle_until(100 * kSecond);
  EXPECT_EQ(pc.refreshes(), 7008);  // 70.086 Hz
  ASSERT_EQ(host.frames.size(), 7008u);
  for (std::size_t n = 0; n < host.frames.size(); ++n) {
    ASSERT_EQ(host.frames[n], static_cast<std::int64_t>(n));
    ASSERT_EQ(host.frame_times[n], retrace_start(static_cast<std::int64_t>(n)));
  }
  const VgaSnapshot latest = pc.vga().latest();
  EXPECT_EQ(latest.frame, 7007);
  EXPECT_EQ(latest.mode, 0x13);
  EXPECT_EQ(latest.pixels[9], 9);
  EXPECT_EQ(host.last_time, 100 * kSecond);
}

TEST_F(ClockTest, AudioChunksInOrderAtTheRate) {
  testing::CountingSource source([this] { return pc.now(); });
  pc.idle_until(5'000'000);
  const Nanos start = pc.now();
  ASSERT_TRUE(pc.open_audio(22'050, &source));
  // Uneven steps of work, as a program makes them.
  while (pc.now() + 1'700'001 <= start + kSecond) pc.spend(1'700'001);
  pc.idle_until(start + kSecond);
  const std::int64_t frames = static_cast<std::int64_t>(host.samples.size() / 2);
  EXPECT_EQ(frames, 22'050 / 66 * 66);  // whole chunks of 3 ms
  EXPECT_EQ(host.audio_rate, 22'050);
  for (const std::int64_t chunk : host.audio_calls) EXPECT_EQ(chunk, 66);
  for (std::int64_t i = 0; i < frames; ++i) {
    ASSERT_EQ(host.samples[2 * i], static_cast<std::int16_t>(i));
    ASSERT_EQ(host.samples[2 * i + 1], static_cast<std::int16_t>(i));
  }
  // Each chunk is made at the time its last frame ends, inside whichever step passed it.
  for (std::size_t k = 0; k < source.render_times.size(); ++k) {
    const Nanos due = start + ((static_cast<Nanos>(k) + 1) * 66 * kSecond + 22'049) / 22'050;
    EXPECT_EQ(source.render_times[k], due) << k;
  }

  pc.close_audio();
  pc.idle_until(start + 2 * kSecond);
  EXPECT_EQ(static_cast<std::int64_t>(host.samples.size() / 2), frames);
}

TEST_F(ClockTest, AudioOverLongRunsKeepsTheRate) {
  testing::CountingSource source([this] { return pc.now(); });
  ASSERT_TRUE(pc.open_audio(10'000, &source));
  pc.idle_until(600 * kSecond);
  // 30 frames a chunk; ten minutes give exactly 6,000,000 frames.
  EXPECT_EQ(static_cast<std::int64_t>(host.samples.size() / 2), 6'000'000);
}

// A host with a device of its own: it says whether the device opens, and whether it listens
// now (a real-time host muted before a later start).
class DeviceHost : public testing::FakeHost {
 public:
  bool open_audio(int rate) override {
    opened_rate = rate;
    return accept;
  }
  void close_audio() override { ++closes; }
  bool takes_sound() const override { return listening; }
  bool accept = true;
  bool listening = true;
  int opened_rate = 0;
  int closes = 0;
};

TEST(Sound, WhoRendersAndWhetherItOpens) {
  testing::CountingSource source([] { return Nanos{0}; });
  {
    DeviceHost host;
    Pc pc(MachineProfile{}, host);
    EXPECT_TRUE(pc.open_audio(18'000, &source));
    EXPECT_EQ(host.opened_rate, 18'000);
    // The PC renders on the program's thread at the machine times the chunks fall, for every host.
    pc.idle_until(kSecond);
    const std::size_t heard = host.samples.size();
    EXPECT_GT(heard, 17'000u * 2);
    const std::size_t moves = source.render_times.size();
    // While the host does not listen the source only moves on, and nothing is handed over.
    host.listening = false;
    pc.idle_until(2 * kSecond);
    EXPECT_EQ(host.samples.size(), heard);
    EXPECT_GT(source.render_times.size(), moves);
    pc.close_audio();
    EXPECT_EQ(host.closes, 1);
    host.accept = false;
    EXPECT_FALSE(pc.open_audio(18'000, &source));
  }
  {
    testing::FakeHost host;
    MachineProfile profile;
    profile.sound_present = false;
    Pc pc(profile, host);
    EXPECT_FALSE(pc.open_audio(22'050, &source));
    pc.idle_until(kSecond);
    EXPECT_TRUE(host.samples.empty());
  }
}


// A host that looks at nothing: no snapshot, no refresh call, no audio; the source is still
// moved on chunk by chunk, at the times it would have rendered.
TEST(BlindHost, NoPicturesNoSoundButTheSourceMovesOn) {
  class BlindHost final : public testing::FakeHost {
   public:
    bool takes_pictures() const override { return false; }
    bool takes_sound() const override { return false; }
  } host;
  class SkipCounter final : public testing::CountingSource {
   public:
    using CountingSource::CountingSource;
    void skip(std::span<std::int16_t> out) override {
      skipped.push_back(static_cast<std::int64_t>(out.size() / 2));
    }
    std::vector<std::int64_t> skipped;
  };
  MachineProfile profile;
  Pc pc(profile, host);
  SkipCounter source([&pc] { return pc.now(); });
  ASSERT_TRUE(pc.open_audio(22'050, &source));
  pc.vga().write(0, std::vector<std::uint8_t>(10, 7));
  pc.idle_until(kSecond);
  EXPECT_TRUE(host.frames.empty());
  EXPECT_EQ(pc.vga().latest().frame, -1);  // never published
  EXPECT_GT(pc.refreshes(), 69);
  EXPECT_TRUE(host.audio_calls.empty());
  EXPECT_TRUE(source.render_times.empty());
  EXPECT_EQ(source.skipped, std::vector<std::int64_t>(22'050 / 66, 66));
}

}  // namespace
}  // namespace halcyone::pc
