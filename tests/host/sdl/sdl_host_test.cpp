#include "host/sdl/sdl_host.hpp"

#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace halcyone::sdl {
namespace {

using namespace std::chrono_literals;
constexpr pc::Nanos kMs = 1'000'000;

struct Pipe {
  Pipe() { EXPECT_EQ(pipe(fd), 0); }
  ~Pipe() {
    for (int f : fd) {
      if (f >= 0) close(f);
    }
  }
  int fd[2] = {-1, -1};
};

pc::Nanos thread_cpu_ns() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return pc::Nanos{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

class SdlHostTest : public ::testing::Test {
 protected:
  // Asks for a stop from another thread after `delay`, as the main thread does.
  void stop_later(int status, std::chrono::milliseconds delay) {
    stopper = std::thread([this, status, delay] {
      std::this_thread::sleep_for(delay);
      stop.request(status);
    });
  }
  void TearDown() override {
    if (stopper.joinable()) stopper.join();
  }

  StopControl stop;
  StopClock clock{stop};
  Pipe keys_in, console;
  KeyReader keys{keys_in.fd[0], false, stop.wake_fd()};
  ConsoleLine line{console.fd[1]};
  std::vector<int> modes;
  SdlSurroundings surroundings{{stop, keys, line, [this](std::uint8_t m) { modes.push_back(m); },
                                nullptr}};
  realtime::RealTimeHost host{surroundings, clock, kAudioLead, kAudioRingFrames};
  std::thread stopper;
};

TEST_F(SdlHostTest, PacesOnTheWallClockWithoutSpinning) {
  host.start_clock();
  const pc::Nanos until = host.clock().now() + 200 * kMs;
  const pc::Nanos cpu = thread_cpu_ns();
  host.pace(until);
  EXPECT_GE(host.clock().now(), until - realtime::PacingClock::kSteadyLead);
  EXPECT_LT(host.clock().now(), until + 100 * kMs);
  EXPECT_LT(thread_cpu_ns() - cpu, 20 * kMs);
  host.pace(0);  // long past: no wait
}

TEST_F(SdlHostTest, StopEndsAWaitAtOnceAndIsThrownOnceByTheNextStep) {
  host.start_clock();
  stop_later(143, 50ms);
  const pc::Nanos start = host.clock().now();
  host.pace(start + 10'000 * kMs);
  EXPECT_LT(host.clock().now() - start, 1'000 * kMs);
  try {
    host.on_time(0);
    FAIL() << "no stop";
  } catch (const pc::HostStop& s) {
    EXPECT_EQ(s.status, 143);
  }
  ASSERT_TRUE(host.stop_thrown());
  EXPECT_EQ(host.stop_thrown()->status, 143);
  // The program's clean-up runs on: no second throw, no more sleeping.
  const pc::Nanos later = host.clock().now();
  EXPECT_NO_THROW(host.on_time(0));
  host.pace(later + 5'000 * kMs);
  EXPECT_LT(host.clock().now() - later, 1'000 * kMs);
}

TEST_F(SdlHostTest, ClockStepsSeeAStop) {
  EXPECT_NO_THROW(host.on_time(0));
  stop.request(0);
  EXPECT_THROW(host.on_time(0), pc::HostStop);
  EXPECT_NO_THROW(host.on_time(0));
}

TEST_F(SdlHostTest, KeysUntilTheInputEnds) {
  const std::string typed = "2\r";
  ASSERT_EQ(write(keys_in.fd[1], typed.data(), typed.size()), 2);
  close(keys_in.fd[1]);
  keys_in.fd[1] = -1;
  EXPECT_EQ(host.wait_key().ascii, '2');
  EXPECT_EQ(host.wait_key().scan, 0x1C);
  try {
    host.wait_key();
    FAIL() << "no end";
  } catch (const pc::HostStop& s) {
    EXPECT_EQ(s.status, 2);
  }
  ASSERT_TRUE(host.stop_thrown());
  EXPECT_EQ(host.stop_thrown()->status, 2);
}

TEST_F(SdlHostTest, StopEndsAKeyWait) {
  stop_later(130, 50ms);
  try {
    host.wait_key();
    FAIL() << "no stop";
  } catch (const pc::HostStop& s) {
    EXPECT_EQ(s.status, 130);
  }
  // With the stop already thrown there is still no key to give.
  EXPECT_THROW(host.wait_key(), pc::HostStop);
}

TEST_F(SdlHostTest, ConsoleBytesModesAndNoSoundDevice) {
  host.console_write(std::string("\r\nA\0B\r\n", 7));
  char got[16] = {};
  ASSERT_EQ(read(console.fd[0], got, sizeof got), 7);
  EXPECT_EQ(std::string(got, 7), std::string("\r\nA\0B\r\n", 7));
  host.video_mode_changed(0x13);  // at the start of a line: nothing to end
  host.video_mode_changed(0x03);
  EXPECT_EQ(modes, (std::vector<int>{0x13, 0x03}));
  EXPECT_FALSE(host.open_audio(22'000));
  EXPECT_FALSE(host.takes_sound());
  host.close_audio();
}

// The terminal is not cleared by a mode change: what follows the setup's last prompt, and the
// shell's prompt after the run, go on a line of their own.
TEST_F(SdlHostTest, TextAfterGraphicsModeAndAtTheEndStartsOnItsOwnLine) {
  host.console_write("Presss any key to continue...");
  host.video_mode_changed(0x13);
  host.video_mode_changed(0x03);
  host.console_write("Thanks.$");
  line.end_line();
  line.end_line();  // once is enough
  host.console_write("\r\n");
  line.end_line();
  close(console.fd[1]);
  console.fd[1] = -1;
  std::string got;
  char buffer[256];
  for (ssize_t n; (n = read(console.fd[0], buffer, sizeof buffer)) > 0;) got.append(buffer, n);
  EXPECT_EQ(got, "Presss any key to continue...\r\nThanks.$\r\n\r\n");
}

}  // namespace
}  // namespace halcyone::sdl
