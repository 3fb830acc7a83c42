// The whole program on the real-time host, paced by a clock the test controls: a long wait at a
// key prompt and a stall of the host must change nothing the program does.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/sdl/sdl_host.hpp"
#include "startup/program_fixture.hpp"
#include "startup/run_demo.hpp"

namespace halcyone::sdl {
namespace {

constexpr pc::Nanos kSecond = 1'000'000'000;
constexpr std::uint8_t kScanL = 0x26, kScanEsc = 0x01;

// A steady clock the test can move on (a person waiting at a prompt) and make stall once (the
// first sleep that ends past `at` from now wakes `stall` late, as a stopped and resumed process).
class TestTime : public realtime::TimeSource {
 public:
  virtual void pass(pc::Nanos d) = 0;
  virtual void stall_once(pc::Nanos at, pc::Nanos stall) = 0;
};

// The setup's answers; before the last one the person at the keyboard waits `wait`.
class ScriptedKeys final : public KeySource {
 public:
  ScriptedKeys(TestTime& time, std::string keys, pc::Nanos wait)
      : time_(time), keys_(std::move(keys)), wait_(wait) {}
  std::optional<pc::KeyPress> next() override {
    if (next_ >= keys_.size()) throw pc::HostStop{2, "no key left"};
    if (next_ + 1 == keys_.size()) time_.pass(wait_);
    return pc::KeyPress{static_cast<std::uint8_t>(keys_[next_++]), 0};
  }

 private:
  TestTime& time_;
  std::string keys_;
  pc::Nanos wait_;
  std::size_t next_ = 0;
};

// Steady time that moves only by sleeps, by the waits the test puts in, and by one stall: the
// first sleep that ends past `stall_at` wakes `stall` late, as a stopped and resumed process does.
class ScriptedTime final : public TestTime {
 public:
  pc::Nanos steady_now() override { return now_; }
  bool sleep_until(pc::Nanos t) override {
    now_ = std::max(now_, t);
    if (stall_at_ && now_ >= *stall_at_) {
      now_ += stall_;
      stall_at_.reset();
    }
    return false;
  }
  void pass(pc::Nanos d) override { now_ += d; }
  void stall_once(pc::Nanos at, pc::Nanos stall) override {
    stall_at_ = now_ + at;
    stall_ = stall;
  }

 private:
  pc::Nanos now_ = 1'000 * kSecond;
  std::optional<pc::Nanos> stall_at_;
  pc::Nanos stall_ = 0;
};

// The program on a machine with a VGA, with or without a sound card, from machine time 0.
int run_machine(SdlHost& host, pc::Pc*& machine, bool sound, int& stalls) {
  pc::MachineProfile profile;
  profile.display_code = 8;
  profile.sound_present = sound;
  pc::Pc pc(profile, host);
  machine = &pc;
  host.start_clock();
  const int status = run_program(pc);
  stalls = host.clock().stalls();
  machine = nullptr;
  return status;
}

struct Seen {
  pc::ProgramEvent::Kind kind;
  int call;
  std::uint8_t order;
  pc::Nanos time;
};

struct Outcome {
  std::vector<Seen> events;
  std::string console;
  int status = -1;
  int stalls = 0;
};

// The program file the build made, in a scratch working directory.
class RealTimeRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("HALCYONE_BUILD_DIR");
    const std::filesystem::path exe =
        std::filesystem::path(build != nullptr ? build : ".") / "halcyone.exe";
    if (!std::filesystem::exists(exe)) GTEST_SKIP() << "no halcyone.exe in the build directory";
    std::ifstream in(exe, std::ios::binary);
    program_.assign(std::istreambuf_iterator<char>(in), {});
  }

  // The demo without music from the setup to its end: the closing effect gets a tap of L and one
  // of Esc (press and release each, all four codes within a millisecond), which end it with the
  // closing line.
  Outcome run(pc::Nanos key_wait, std::optional<std::pair<pc::Nanos, pc::Nanos>> stall) {
    testing::ScratchDirectory directory;
    testing::write_file("halcyone.exe",
                        std::vector<std::uint8_t>(program_.begin(), program_.end()));
    std::FILE* out = std::tmpfile();
    Outcome result;
    {
      StopControl stop;
      ScriptedTime time;
      ScriptedKeys keys(time, "2 ", key_wait);
      ConsoleLine console(fileno(out));
      pc::Pc* machine = nullptr;
      SdlHost host({stop, time, keys, console, nullptr, nullptr, [&](const pc::ProgramEvent& e) {
                      result.events.push_back(
                          {e.kind, e.call, machine->music_position().order.load(), machine->now()});
                      if (e.kind == pc::ProgramEvent::Kind::setup && stall) {
                        time.stall_once(stall->first, stall->second);
                      }
                      if (e.kind == pc::ProgramEvent::Kind::enter && e.call == 15) {
                        for (const std::uint8_t code : {kScanL, std::uint8_t(kScanL | 0x80),
                                                        kScanEsc, std::uint8_t(kScanEsc | 0x80)}) {
                          machine->push_scan_code(code);
                        }
                      }
                      // A run that missed its way would go on forever.
                      if (machine->now() > 1'200 * kSecond) stop.request(99);
                    }});
      result.status = run_machine(host, machine, false, result.stalls);
    }
    std::rewind(out);
    for (int c; (c = std::fgetc(out)) != EOF;) result.console.push_back(static_cast<char>(c));
    std::fclose(out);
    return result;
  }

  std::string program_;
};

void expect_same_program(const Outcome& a, const Outcome& b, bool same_times) {
  ASSERT_EQ(a.events.size(), b.events.size());
  for (std::size_t i = 0; i < a.events.size(); ++i) {
    EXPECT_EQ(a.events[i].kind, b.events[i].kind) << i;
    EXPECT_EQ(a.events[i].call, b.events[i].call) << i;
    EXPECT_EQ(a.events[i].order, b.events[i].order)
        << "event " << i << ", call " << a.events[i].call;
    if (same_times) {
      EXPECT_EQ(a.events[i].time, b.events[i].time) << i;
    }
  }
  EXPECT_EQ(a.status, b.status);
}

TEST_F(RealTimeRun, AKeyWaitAndAHostStallChangeNothingAndQuickTapsReachTheCredits) {
  const Outcome plain = run(0, std::nullopt);
  ASSERT_EQ(plain.status, 0) << plain.console;
  // The taps of L and Esc ended the credits with the closing line: the last thing written, on a
  // line of its own after the setup's last prompt.
  const std::string closing = "Thanks for watching HALCYONE - every byte of it was made by code.";
  EXPECT_TRUE(plain.console.ends_with("continue...\r\n" + closing)) << plain.console;
  // Setup, fifteen calls entered and left, exit.
  ASSERT_EQ(plain.events.size(), 1u + 2 * 15 + 1);
  EXPECT_EQ(plain.events[2].call, 1);
  EXPECT_EQ(plain.events[2].order, 3);  // the opening ends at order 3, after its titles
  EXPECT_GT(plain.events[2].time, 20 * kSecond);
  EXPECT_LT(plain.events[2].time, 22 * kSecond);

  const Outcome waited = run(30 * kSecond, std::nullopt);
  expect_same_program(plain, waited, false);
  // The wait took machine time (the timer ran on), and the opening still lasted as long.
  EXPECT_GE(waited.events[1].time, 30 * kSecond);
  EXPECT_NEAR(static_cast<double>(waited.events[2].time - waited.events[1].time),
              static_cast<double>(plain.events[2].time - plain.events[1].time), 0.1 * kSecond);

  // A 5 s stall in the middle of the fourth call.
  const pc::Nanos mid = (plain.events[7].time + plain.events[8].time) / 2;
  const Outcome stalled = run(0, std::pair{mid, 5 * kSecond});
  EXPECT_EQ(stalled.stalls, 1);
  expect_same_program(plain, stalled, true);
}

// The host's own steady clock, with the test's waits and one stall added to it: the audio device
// (SDL's dummy driver) plays in wall time, so the music runs as it would on a listener's machine.
class SteadyWithJumps final : public TestTime {
 public:
  pc::Nanos steady_now() override { return wall() + added_.load(); }
  bool sleep_until(pc::Nanos t) override {
    const pc::Nanos wall_target = t - added_.load();
    std::this_thread::sleep_for(
        std::chrono::nanoseconds(std::max<pc::Nanos>(0, wall_target - wall())));
    if (stall_at_ && steady_now() >= *stall_at_) {
      added_ += stall_;
      stall_at_.reset();
    }
    return false;
  }
  void pass(pc::Nanos d) override { added_ += d; }
  void stall_once(pc::Nanos at, pc::Nanos stall) override {
    stall_at_ = steady_now() + at;
    stall_ = stall;
  }

 private:
  static pc::Nanos wall() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  std::atomic<pc::Nanos> added_{0};
  std::optional<pc::Nanos> stall_at_;
  pc::Nanos stall_ = 0;
};

// With music the opening follows the player: after a 30 s wait at the last setup question and a
// 5 s stall in its middle it still shows to its end (order 3, 21.25 s in a virtual-time run).
TEST_F(RealTimeRun, WithMusicTheOpeningLastsItsTimeAfterAKeyWaitAndAStall) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || !AudioOutput::probe()) {
    GTEST_SKIP() << "no dummy audio: " << SDL_GetError();
  }
  testing::ScratchDirectory directory;
  testing::write_file("halcyone.exe", std::vector<std::uint8_t>(program_.begin(), program_.end()));
  std::FILE* out = std::tmpfile();
  std::vector<Seen> events;
  int status = -1, stalls = 0;
  {
    StopControl stop;
    SteadyWithJumps time;
    ScriptedKeys keys(time, "14", 30 * kSecond);
    ConsoleLine console(fileno(out));
    AudioOutput audio;
    pc::Pc* machine = nullptr;
    SdlHost host({stop, time, keys, console, nullptr, &audio, [&](const pc::ProgramEvent& e) {
                    events.push_back(
                        {e.kind, e.call, machine->music_position().order.load(), machine->now()});
                    if (e.kind == pc::ProgramEvent::Kind::setup)
                      time.stall_once(10 * kSecond, 5 * kSecond);
                    if (e.kind == pc::ProgramEvent::Kind::leave) stop.request(0);
                  }});
    status = run_machine(host, machine, true, stalls);
    audio.shutdown();
  }
  std::fclose(out);
  SDL_Quit();
  EXPECT_EQ(status, 0);
  // The injected stall at least; this run is in wall time, so a loaded machine may add one of its
  // own, which the clock takes out the same way.
  EXPECT_GE(stalls, 1);
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0].kind, pc::ProgramEvent::Kind::setup);
  EXPECT_EQ(events[1].call, 1);
  EXPECT_GE(events[1].time, 30 * kSecond);
  EXPECT_EQ(events[2].kind, pc::ProgramEvent::Kind::leave);
  EXPECT_EQ(events[2].order, 3);
  const pc::Nanos opening = events[2].time - events[1].time;
  EXPECT_GT(opening, 20'500'000'000);
  // SDL's dummy driver sleeps a buffer's time after each callback, so its music runs a little
  // slow, the more so on a busy machine.
  EXPECT_LT(opening, 24'000'000'000);
}

}  // namespace
}  // namespace halcyone::sdl
