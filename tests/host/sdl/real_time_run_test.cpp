// The whole program on the window's real-time host with music through SDL's dummy audio device,
// which plays in wall time and so paces the run: a long wait at the last setup question and a
// stall of the host change nothing the program draws, and the recording replays on the
// virtual-time host to the same frame log.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/headless/headless_host.hpp"
#include "host/sdl/sdl_host.hpp"
#include "startup/program_fixture.hpp"
#include "startup/run_demo.hpp"

namespace halcyone::sdl {
namespace {

constexpr pc::Nanos kSecond = 1'000'000'000;

// The host's own steady clock, with the test's waits and one stall added to it.
class SteadyWithJumps final : public realtime::TimeSource {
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
  void pass(pc::Nanos d) { added_ += d; }
  void stall_once(pc::Nanos at, pc::Nanos stall) {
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

// The setup's answers; before the last one the person at the keyboard waits `wait`.
class ScriptedKeys final : public KeySource {
 public:
  ScriptedKeys(SteadyWithJumps& time, std::string keys, pc::Nanos wait)
      : time_(time), keys_(std::move(keys)), wait_(wait) {}
  std::optional<pc::KeyPress> next() override {
    if (next_ >= keys_.size()) throw pc::HostStop{2, "no key left"};
    if (next_ + 1 == keys_.size()) time_.pass(wait_);
    return pc::KeyPress{static_cast<std::uint8_t>(keys_[next_++]), 0};
  }

 private:
  SteadyWithJumps& time_;
  std::string keys_;
  pc::Nanos wait_;
  std::size_t next_ = 0;
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// With music the opening follows the device: after 10 s at the last setup question and a 3 s
// stall in its middle it still shows to its end (order 3), and what was drawn replays exactly.
TEST(RealTimeRun, WithMusicTheDeviceLeadsAndTheRecordingReplaysTheOpening) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || !AudioOutput::probe()) {
    GTEST_SKIP() << "no dummy audio: " << SDL_GetError();
  }
  const char* build = std::getenv("HALCYONE_BUILD_DIR");
  const std::filesystem::path exe =
      std::filesystem::path(build != nullptr ? build : ".") / "halcyone.exe";
  if (!std::filesystem::exists(exe)) GTEST_SKIP() << "no halcyone.exe in the build directory";
  std::ifstream in(exe, std::ios::binary);
  const std::vector<std::uint8_t> program(std::istreambuf_iterator<char>(in), {});

  testing::ScratchDirectory directory;
  testing::write_file("halcyone.exe", program);
  std::FILE* out = std::tmpfile();
  int status = -1, stalls = 0;
  std::vector<std::pair<pc::ProgramEvent::Kind, pc::Nanos>> events;
  bool device_led = false;
  {
    StopControl stop;
    SteadyWithJumps time;
    ScriptedKeys keys(time, "14", 10 * kSecond);
    ConsoleLine console(fileno(out));
    AudioOutput audio;
    pc::Pc* machine = nullptr;
    realtime::RealTimeHost* running = nullptr;
    SdlSurroundings surroundings({stop, keys, console, nullptr, &audio, [&](const pc::ProgramEvent& e) {
                                    events.emplace_back(e.kind, machine->now());
                                    if (e.kind == pc::ProgramEvent::Kind::setup)
                                      time.stall_once(10 * kSecond, 3 * kSecond);
                                    if (e.kind == pc::ProgramEvent::Kind::leave) {
                                      device_led = running->clock().audio_master();
                                      stop.request(0);
                                    }
                                  }});
    realtime::RealTimeOptions options;
    options.record = "run.txt";
    options.frame_log = "frames.tsv";
    realtime::RealTimeHost host(surroundings, time, kAudioLead, kAudioRingFrames, options);
    running = &host;
    pc::MachineProfile profile;
    ASSERT_FALSE(host.open_outputs(profile));
    {
      pc::Pc pc(profile, host);
      machine = &pc;
      host.attach(&pc);
      host.start_clock();
      status = run_program(pc);
      host.attach(nullptr);
    }
    audio.shutdown();
    stalls = host.clock().stalls();
    EXPECT_FALSE(host.finish());
  }
  std::fclose(out);
  SDL_Quit();
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(device_led);
  EXPECT_GE(stalls, 1);  // the injected one; a loaded machine may add its own
  ASSERT_GE(events.size(), 3u);
  EXPECT_GE(events[1].second, 10 * kSecond);  // the wait took machine time: the timer ran on
  // The opening lasts its 21.25 s of music, in machine time, whatever the wall clock did.
  EXPECT_NEAR(static_cast<double>(events[2].second - events[1].second), 21.25 * kSecond,
              0.1 * kSecond);

  const std::string frames = read_file("frames.tsv");
  HeadlessOptions replay;
  replay.replay = "run.txt";
  replay.frame_log = "replayed.tsv";
  std::ostringstream console, messages;
  EXPECT_EQ(run_headless(replay, [](pc::Pc& pc) { return run_program(pc); }, console, messages), 0);
  EXPECT_EQ(messages.str().find("does not match"), std::string::npos) << messages.str();
  EXPECT_EQ(read_file("replayed.tsv"), frames);
  EXPECT_GT(frames.size(), 1'000u);
}

}  // namespace
}  // namespace halcyone::sdl
