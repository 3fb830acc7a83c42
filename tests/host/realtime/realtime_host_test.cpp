// Real-time play is the virtual-time run, paced: a host that wakes late, a host that stalls and a
// long wait at a prompt change nothing the program draws, and the recording of the run replays on
// the virtual-time host to the same frame log, byte for byte.
#include "host/realtime/realtime_host.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/headless/headless_host.hpp"
#include "pc/keyboard.hpp"
#include "startup/program_fixture.hpp"
#include "startup/run_demo.hpp"

namespace halcyone::realtime {
namespace {

constexpr pc::Nanos kSecond = 1'000'000'000;
constexpr pc::Nanos kMs = 1'000'000;

// Steady time that moves only by sleeps, each waking `late` after its time, by a person waiting
// at the last prompt, and by one stall: the first sleep that ends past `stall_at` wakes `stall`
// later still, as a stopped and resumed process does.
class ScriptedTime final : public TimeSource {
 public:
  explicit ScriptedTime(pc::Nanos late) : late_(late) {}
  pc::Nanos steady_now() override { return now_; }
  bool sleep_until(pc::Nanos t) override {
    now_ = std::max(now_, t) + late_;
    if (on_sleep) on_sleep();
    if (stall_at_ && now_ >= *stall_at_) {
      now_ += stall_;
      stall_at_.reset();
    }
    return false;
  }
  void pass(pc::Nanos d) { now_ += d; }
  std::function<void()> on_sleep;
  void stall_once(pc::Nanos at, pc::Nanos stall) {
    stall_at_ = now_ + at;
    stall_ = stall;
  }

 private:
  pc::Nanos late_;
  pc::Nanos now_ = 1'000 * kSecond;
  std::optional<pc::Nanos> stall_at_;
  pc::Nanos stall_ = 0;
};

// The setup's answers from a script; before the last one the person waits `wait`. The credits
// get a tap of Esc as soon as they start.
class ScriptedSurroundings final : public Surroundings {
 public:
  ScriptedSurroundings(ScriptedTime& time, std::string keys, pc::Nanos wait)
      : time_(time), keys_(std::move(keys)), wait_(wait) {}
  void console_write(std::string_view bytes) override { console += bytes; }
  std::optional<pc::KeyPress> next_key() override {
    if (next_ >= keys_.size()) throw pc::HostStop{2, "no key left"};
    if (next_ + 1 == keys_.size()) time_.pass(wait_);
    return pc::key_for_char(static_cast<std::uint8_t>(keys_[next_++]));
  }
  void video_mode_changed(std::uint8_t) override {}
  bool open_audio(int, AudioRing&) override { return false; }
  void close_audio() override {}
  std::optional<int> stop_requested() override { return std::nullopt; }
  void breathe() override {
    if (on_breath) on_breath();
  }
  void program_event(const pc::ProgramEvent& event) override {
    if (event.kind == pc::ProgramEvent::Kind::setup && on_setup) on_setup();
    if (event.kind == pc::ProgramEvent::Kind::enter && event.credits && host != nullptr) {
      host->key_event(0x01);
      host->key_event(0x81);
    }
  }

  std::string console;
  RealTimeHost* host = nullptr;
  std::function<void()> on_setup;
  std::function<void()> on_breath;  // the viewer's hand, on the program's thread

 private:
  ScriptedTime& time_;
  std::string keys_;
  pc::Nanos wait_;
  std::size_t next_ = 0;
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Outcome {
  std::string frame_log;
  std::string recording;
  int status = -1;
  int stalls = 0;
};

class RealTimeReplay : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("HALCYONE_BUILD_DIR");
    const std::filesystem::path exe =
        std::filesystem::path(build != nullptr ? build : ".") / "halcyone.exe";
    if (!std::filesystem::exists(exe)) GTEST_SKIP() << "no halcyone.exe in the build directory";
    std::ifstream in(exe, std::ios::binary);
    program_.assign(std::istreambuf_iterator<char>(in), {});
  }

  // The demo without music, its setup answered after `wait` at the last prompt, on a host whose
  // sleeps wake `late`, with one stall of `stall` 10 s after the setup.
  // `viewer`, if any, is called now and then with the host and the time as the run goes on.
  using Viewer = std::function<void(RealTimeHost&, ScriptedTime&)>;
  Outcome real_time(pc::Nanos late, pc::Nanos wait, pc::Nanos stall, const Viewer& viewer = {}) {
    testing::ScratchDirectory directory;
    testing::write_file("halcyone.exe", program_);
    ScriptedTime time(late);
    ScriptedSurroundings surroundings(time, "2 ", wait);
    RealTimeOptions options;
    options.record = "run.txt";
    options.frame_log = "frames.tsv";
    RealTimeHost host(surroundings, time, 90 * kMs, 4'096, options);
    surroundings.host = &host;
    if (stall > 0) surroundings.on_setup = [&] { time.stall_once(10 * kSecond, stall); };
    if (viewer) {
      surroundings.on_breath = [&] { viewer(host, time); };
      time.on_sleep = [&] { viewer(host, time); };
    }
    pc::MachineProfile profile;
    profile.sound_present = false;
    EXPECT_FALSE(host.open_outputs(profile));
    Outcome run;
    run.status = host.run(profile, [](pc::Pc& pc) { return run_program(pc); });
    EXPECT_FALSE(host.finish());
    run.stalls = host.clock().stalls();
    run.frame_log = read_file("frames.tsv");
    run.recording = read_file("run.txt");
    return run;
  }

  // The recording replayed on the virtual-time host.
  std::string replay(const std::string& recording, int& status) {
    testing::ScratchDirectory directory;
    testing::write_file("halcyone.exe", program_);
    std::ofstream("run.txt", std::ios::binary) << recording;
    HeadlessOptions options;
    options.replay = "run.txt";
    options.frame_log = "frames.tsv";
    std::ostringstream out, err;
    status = run_headless(options, [](pc::Pc& pc) { return run_program(pc); }, out, err);
    EXPECT_EQ(err.str().find("does not match"), std::string::npos) << err.str();
    return read_file("frames.tsv");
  }

  std::vector<std::uint8_t> program_;
};

TEST_F(RealTimeReplay, LateWakesAStallAndAKeyWaitChangeNoFrameAndTheRecordingReplaysThem) {
  const Outcome late = real_time(200'000, 0, 0);  // every sleep wakes 0.2 ms late
  ASSERT_EQ(late.status, 0) << late.recording;
  EXPECT_EQ(late.stalls, 0);
  // The whole sequence was drawn, up to the credits' end.
  ASSERT_NE(late.frame_log.find("\t15\t"), std::string::npos);
  int status = -1;
  EXPECT_EQ(replay(late.recording, status), late.frame_log);
  EXPECT_EQ(status, 0);

  // A 5 s stall re-anchors the clock once; 10 s at the last prompt move the machine's clock on
  // (the timer runs on), so those frames are later, and the replay still draws them all.
  const Outcome stalled = real_time(200'000, 0, 5 * kSecond);
  EXPECT_EQ(stalled.stalls, 1);
  EXPECT_EQ(stalled.frame_log, late.frame_log);
  const Outcome waited = real_time(0, 10 * kSecond, 0);
  EXPECT_NE(waited.frame_log, late.frame_log);
  EXPECT_EQ(replay(waited.recording, status), waited.frame_log);
  EXPECT_EQ(status, 0);
}

std::vector<std::string> split_lines(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string join(const std::vector<std::string>& lines, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) out += lines[i] + "\n";
  return out;
}

// A frame log line's machine time.
double time_of(const std::string& line) { return std::stod(line.substr(line.find('\t') + 1)); }

// The frame log's lines from machine time `from` on (its header first).
std::string log_from(const std::string& log, double from) {
  const auto lines = split_lines(log);
  std::string out = lines[0] + "\n";
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (time_of(lines[i]) >= from) out += lines[i] + "\n";
  }
  return out;
}

TEST_F(RealTimeReplay, PauseHoldsMachineTimeAndEachStepShowsOneRefresh) {
  const Outcome whole = real_time(0, 0, 0);
  ASSERT_EQ(whole.status, 0);
  enum class Phase { playing, paused, stepping, resumed } phase = Phase::playing;
  pc::Nanos held = 0;
  int sleeps = 0, steps = 0;
  pc::VgaSnapshot shown;
  std::vector<std::int64_t> stepped;
  std::vector<pc::Nanos> clock_while_paused;
  const Outcome paused = real_time(0, 0, 0, [&](RealTimeHost& host, ScriptedTime&) {
    switch (phase) {
      case Phase::playing:
        if (host.clock().now() < 30 * kSecond) return;
        host.set_paused(true);
        held = host.clock().now();
        phase = Phase::paused;
        return;
      case Phase::paused:
        // Five seconds of the viewer's time pass.
        clock_while_paused.push_back(host.clock().now());
        if (++sleeps < 500) return;
        host.take_picture(shown);
        stepped.push_back(shown.frame);
        host.step();
        phase = Phase::stepping;
        return;
      case Phase::stepping:
        if (!host.take_picture(shown)) return;
        stepped.push_back(shown.frame);
        if (++steps < 3) {
          host.step();
          return;
        }
        host.set_paused(false);
        phase = Phase::resumed;
        return;
      case Phase::resumed:
        return;
    }
  });
  ASSERT_EQ(phase, Phase::resumed);
  ASSERT_EQ(paused.status, 0);
  EXPECT_GE(clock_while_paused.size(), 500u);
  for (const pc::Nanos t : clock_while_paused) ASSERT_EQ(t, held);
  // One refresh a step, each shown.
  ASSERT_EQ(stepped.size(), 4u);
  for (std::size_t i = 1; i < stepped.size(); ++i) EXPECT_EQ(stepped[i], stepped[i - 1] + 1);
  // Nothing of it is an input: the same frames, the same recording, the same replay.
  EXPECT_TRUE(paused.frame_log == whole.frame_log) << "a pause changed the frames";
  EXPECT_EQ(paused.recording, whole.recording);
}

TEST_F(RealTimeReplay, SeeksForwardAndBackGiveTheWholeRunsFramesAndReplay) {
  const Outcome whole = real_time(0, 0, 0);
  ASSERT_EQ(whole.status, 0);
  // Forward from 30 s to 60 s, back from 70 s to 40 s, then to the next effect from there.
  int done = 0;
  std::optional<pc::Nanos> next_effect_target;
  pc::VgaSnapshot shown;
  pc::Nanos shown_after_back = 0;
  const Outcome seeking = real_time(0, 0, 0, [&](RealTimeHost& host, ScriptedTime&) {
    if (!host.live()) return;
    const pc::Nanos t = host.clock().now();
    if (done == 1) host.take_picture(shown);  // the screen follows the run up to the seek back
    if (done == 0 && t >= 30 * kSecond) {
      host.seek_to(60 * kSecond);
      ++done;
    } else if (done == 1 && t >= 70 * kSecond) {
      host.seek_to(40 * kSecond);
      ++done;
    } else if (done == 2 && t >= 40 * kSecond && t < 41 * kSecond) {
      // The screen takes the new machine's refreshes, though they count from its power-on.
      if (!host.take_picture(shown)) return;
      shown_after_back = shown.time;
      const int next = host.shown_call() + 1;
      next_effect_target = host.call_start(next);
      host.seek_effect(+1);
      ++done;
    }
  });
  ASSERT_EQ(done, 3);
  ASSERT_EQ(seeking.status, 0) << seeking.recording;
  ASSERT_TRUE(next_effect_target);
  EXPECT_GE(shown_after_back, 40 * kSecond);
  EXPECT_LT(shown_after_back, 41 * kSecond);
  EXPECT_NE(seeking.recording.find("\nseek "), std::string::npos) << seeking.recording;
  // The log: the whole run's up to the seek back, then the whole run's again from 40 s on.
  const std::vector<std::string> lines = split_lines(seeking.frame_log);
  std::size_t back = 2;
  while (back < lines.size() && time_of(lines[back]) >= time_of(lines[back - 1])) ++back;
  ASSERT_LT(back, lines.size());
  EXPECT_GE(time_of(lines[back]), 40.0);
  EXPECT_LT(time_of(lines[back]), 40.1);
  const std::string before = join(lines, 0, back), after = lines[0] + "\n" + join(lines, back, lines.size());
  EXPECT_TRUE(whole.frame_log.starts_with(before));
  EXPECT_TRUE(after == log_from(whole.frame_log, 40.0)) << "the frames after the seek back differ";
  // The recording replays to the frames that were logged.
  int status = -1;
  EXPECT_TRUE(replay(seeking.recording, status) == seeking.frame_log) << "the replay differs";
  EXPECT_EQ(status, 0);
}

TEST(PositionText, TheEffectItsNameAndMinutesAndSeconds) {
  EXPECT_EQ(position_text(3, "spinning tiles", 42 * kSecond + 999 * kMs), "3/15 spinning tiles - 0:42");
  EXPECT_EQ(position_text(15, "credits scroller", 368 * kSecond), "15/15 credits scroller - 6:08");
  EXPECT_EQ(position_text(0, "", 5 * kSecond), "0:05");
}

TEST(Recording, ReadsBackWhatItWritesAndRefusesWhatItIsNot) {
  pc::MachineProfile profile;
  profile.display_code = std::nullopt;
  profile.sound_present = false;
  profile.low_memory_bytes = 512 * 1024;
  std::string text = recording::header_lines(profile, 362 * kSecond);
  text += recording::line(recording::KeyWait{1'234'567'891, {'1', 0x02}});
  text += recording::line(recording::AudioOpen{22'000, false});
  text += recording::line(recording::PortKey{77, 370 * kSecond + 5, 0xB9});
  recording::End end;
  end.kind = recording::End::Kind::stop;
  end.step = 99;
  end.at = 373 * kSecond;
  end.status = 130;
  end.reason = "interrupt";
  text += recording::line(end);
  const auto parsed = recording::parse(text);
  ASSERT_TRUE(parsed.recording) << parsed.error;
  const auto& r = *parsed.recording;
  EXPECT_FALSE(r.profile.display_code);
  EXPECT_FALSE(r.profile.sound_present);
  EXPECT_EQ(r.profile.low_memory_bytes, 512u * 1024);
  EXPECT_EQ(r.start, 362 * kSecond);
  ASSERT_EQ(r.key_waits.size(), 1u);
  EXPECT_EQ(r.key_waits[0].at, 1'234'567'891);
  EXPECT_EQ(r.key_waits[0].key.ascii, '1');
  ASSERT_EQ(r.port_keys.size(), 1u);
  EXPECT_EQ(r.port_keys[0].step, 77u);
  EXPECT_EQ(r.port_keys[0].at, 370 * kSecond + 5);
  EXPECT_EQ(r.port_keys[0].code, 0xB9);
  ASSERT_EQ(r.audio_opens.size(), 1u);
  EXPECT_FALSE(r.audio_opens[0].opened);
  ASSERT_TRUE(r.end);
  EXPECT_EQ(r.end->kind, recording::End::Kind::stop);
  EXPECT_EQ(r.end->step, 99u);
  EXPECT_EQ(r.end->status, 130);

  const std::pair<const char*, const char*> refused[] = {
      {"", "line 0: empty: not a recording"},
      {"something else 1\n", "line 1: not a recording of this program"},
      {"halcyone-recording 2\n", "line 1: a recording of another version"},
      {"halcyone-recording 1\nkey 1.5 0x31 0x02\n", "line 2: a key wait needs"},
      {"halcyone-recording 1\nport 9 1.000000000 0x39\nport 8 1.000000000 0x39\n",
       "line 3: port keys out of order"},
      {"halcyone-recording 1\nend 5 1.000000000 exit 0\nkey 1.000000000 0x31 0x02\n",
       "line 3: an event after the end"},
      {"halcyone-recording 1\nmachine cpu=8086\n", "line 2: a machine this program lacks"},
      {"halcyone-recording 1\njump 5\n", "line 2: unknown event 'jump'"},
      {"halcyone-recording 1\nseek 9 5.000000000 6.000000000\n", "line 2: a seek back needs"},
  };
  for (const auto& [input, error] : refused) {
    const auto bad = recording::parse(input);
    EXPECT_FALSE(bad.recording) << input;
    EXPECT_TRUE(bad.error.starts_with(error)) << input << " -> " << bad.error;
  }
}

}  // namespace
}  // namespace halcyone::realtime
