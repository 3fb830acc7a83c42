#pragma once
// The real-time host that the window and the page share: the program on its own thread in machine
// time, paced (pacing_clock.hpp), its sound rendered where it falls and queued to the device, its
// refreshes kept for the screen to take when they are due, and every input recorded with the
// machine time and clock step at which it reached the program, so that a replay on the virtual-time
// host gives the same frames. What differs between the window and the page (the console, the BIOS
// keys, the window or canvas, the audio device, a stop asked for from outside) is behind
// Surroundings.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "host/capture/frame_log.hpp"
#include "host/common/recording.hpp"
#include "host/realtime/audio_ring.hpp"
#include "host/realtime/pacing_clock.hpp"
#include "host/realtime/presentation.hpp"
#include "pc/pc.hpp"

namespace halcyone::realtime {

// How far F7 and F8 seek.
inline constexpr pc::Nanos kSeekStep = 10'000'000'000;

struct RealTimeOptions {
  std::string keys;       // the first BIOS key waits' answers, as halcyone-render --keys takes them
  std::string record;     // the recording of the run's inputs; empty: none
  std::string frame_log;  // the frame log of the refreshes; empty: none
  // The program runs unpaced, muted and unshown up to this machine time, then plays on.
  std::optional<pc::Nanos> start;
};

// Takes one of --keys, --record, --frame-log and --start with its value into `options`; false when `name`
// is none of them. `error` says why a value is refused.
bool take_option(RealTimeOptions& options, std::string_view name, std::string_view value,
                 std::string& error);

// Everything a real-time host needs from where it runs. Called on the program's thread unless
// said otherwise.
class Surroundings {
 public:
  virtual ~Surroundings() = default;
  virtual void console_write(std::string_view bytes) = 0;
  // The next key for the BIOS wait, blocking until there is one; nullopt when woken by a stop.
  // May throw pc::HostStop (the input ended).
  virtual std::optional<pc::KeyPress> next_key() = 0;
  virtual void video_mode_changed(std::uint8_t mode) = 0;
  // Opens the audio device at `rate`, taking its sound from `ring`; false when none answers.
  virtual bool open_audio(int rate, AudioRing& ring) = 0;
  virtual void close_audio() = 0;
  // The exit status of a stop asked for from outside (the window closed, Ctrl+C, a signal).
  virtual std::optional<int> stop_requested() = 0;
  virtual void program_event(const pc::ProgramEvent& /*event*/) {}
  // Now and then as the clock moves, for surroundings whose thread must give others a turn.
  virtual void breathe() {}
};

class RealTimeHost final : public pc::Host {
 public:
  RealTimeHost(Surroundings& surroundings, TimeSource& time, pc::Nanos audio_lead,
               std::size_t audio_ring_frames, RealTimeOptions options = {});

  // Opens the recording and the frame log before the run; "OPTION PATH: reason" when one cannot be.
  std::optional<std::string> open_outputs(const pc::MachineProfile& profile);
  void attach(pc::Pc* pc) { pc_ = pc; }
  // Machine time 0 is now: called on the program's thread just before the program starts.
  void start_clock() { clock_.hold(0); }
  // Runs `program` on a machine of `profile`, and on a new one after every seek back; the last
  // machine's exit status. `machine` is told of each machine before it starts, and of none (null)
  // when it is gone. The program's thread; a stop comes out as the HostStop it is.
  int run(const pc::MachineProfile& profile, const pc::Program& program,
          const std::function<void(pc::Pc*)>& machine = {});
  // Flushes the outputs; the reason when one could not be written.
  std::optional<std::string> finish();

  // Any thread: a scan code for port 60h. It reaches the program at its next clock step, where
  // it is recorded.
  void key_event(std::uint8_t code);
  // Any thread: the latest refresh that is due on the pacing clock, when it is a later one than
  // `into` holds.
  bool take_picture(pc::VgaSnapshot& into) const { return presentation_.take_due(clock_.now(), into); }
  // Any thread: the machine time of the next refresh the program drew after `seen`, if it has.
  std::optional<pc::Nanos> next_refresh_after(pc::Nanos seen) const {
    return presentation_.next_after(seen);
  }
  // Any thread: the effect call running (1..15), 0 between them.
  int current_call() const { return call_.load(std::memory_order_relaxed); }
  // Any thread: whether the program plays in real time (past the start or a seek).
  bool live() const { return live_.load(std::memory_order_relaxed); }

  // --- The viewer's controls, from any thread. None is an input of the program. -----------------
  // Machine time stands (the picture stays, the sound pauses) until resumed.
  void set_paused(bool paused);
  void toggle_pause() { set_paused(!paused()); }
  bool paused() const { return paused_.load(); }
  // While paused: the program runs on to its next refresh, which is shown.
  void step();
  // To machine time `t`: forward, the program runs unpaced, muted and unshown up to it; back, a
  // new machine is fed the inputs so far and run to it. Never before the first effect's start.
  void seek_to(pc::Nanos t);
  void seek_by(pc::Nanos delta) { seek_to(std::max<pc::Nanos>(0, clock_.now() + delta)); }
  // F7 and F8, in the window and the page: one step back (-1) or forward (+1).
  void seek_step(int direction) { seek_by(direction < 0 ? -kSeekStep : kSeekStep); }
  // To the start of the effect `delta` calls away (-1 the previous, +1 the next).
  void seek_effect(int delta);
  // To the start of effect `call` (1..15); one not reached yet is run on to.
  void seek_call(int call);
  // The machine time at which effect `call` (1..15) started, once the run has passed it.
  std::optional<pc::Nanos> call_start(int call) const;
  // The effect shown last (1..15; 0 before the first) and its name as the program calls it, in
  // words ("spinning tiles").
  int shown_call() const { return shown_call_.load(); }
  std::string call_name(int call) const;

  const PacingClock& clock() const { return clock_; }
  // The inputs of the machine that runs, on the program's thread (the page's one thread).
  const recording::Recording& inputs() const { return inputs_; }
  const AudioRing& audio_ring() const { return ring_; }
  // The stop handed to the program, once it was: thrown once, after which the clean-up that
  // runs while it unwinds goes on unpaced.
  const std::optional<pc::HostStop>& stop_thrown() const { return thrown_; }

  void pace(pc::Nanos machine_time) override;
  void on_time(pc::Nanos now) override;
  void console_write(std::string_view bytes) override;
  pc::KeyPress wait_key() override;
  pc::Nanos key_arrival(pc::Nanos now) override;
  void video_mode_changed(std::uint8_t mode) override;
  void refresh(const pc::VgaSnapshot& frame) override;
  bool open_audio(int rate) override;
  void close_audio() override;
  bool takes_sound() const override { return audio_open_ && live_.load() && !paused_.load(); }
  bool readies_sound() const override;
  void audio(std::span<const std::int16_t> samples, int rate) override;
  void program_event(const pc::ProgramEvent& event) override;

 private:
  // Where a seek runs to: a machine time, or the start of an effect whose time is not known yet.
  struct Target {
    pc::Nanos time = 0;
    int call = 0;
  };

  [[noreturn]] void stop(int status, std::optional<std::size_t> key_wait, std::string message);
  void record(const std::string& line);
  void go_live();
  void hold_while_paused();
  void take_seek(pc::Nanos now);
  void next_machine();
  // A machine is being left for a seek back, or the new one replays the inputs up to its target:
  // nothing of it reaches the console, the screen's mode or the recording.
  bool replaying() const { return restart_.has_value() || (script_.has_value() && !live()); }

  Surroundings& surroundings_;
  RealTimeOptions options_;
  PacingClock clock_;
  AudioRing ring_;
  Presentation presentation_;
  pc::Pc* pc_ = nullptr;

  TimeSource& time_;
  std::atomic<bool> live_;
  std::atomic<int> call_{0};
  std::atomic<int> shown_call_{0};
  int last_call_ = 0;  // the effect entered last, on the program's thread
  std::optional<Target> target_;  // of the unpaced stretch while not live

  std::atomic<bool> paused_{false};
  std::atomic<int> steps_wanted_{0};
  bool stepping_ = false;       // a step runs to its refresh
  bool stepped_ = false;        // steps were taken in this pause: the sound starts anew
  std::atomic<bool> pause_changed_{false};

  std::optional<Target> seek_wanted_;  // under controls_mutex_
  std::atomic<bool> seek_pending_{false};
  std::array<std::atomic<pc::Nanos>, 16> call_starts_;
  std::array<std::string, 16> call_names_;  // under controls_mutex_
  mutable std::mutex controls_mutex_;

  // The inputs of the machine that runs, kept for a seek back whether recorded or not.
  recording::Recording inputs_;
  // The inputs a machine started by a seek back is fed first, for as long as it runs.
  std::optional<recording::Script> script_;
  bool key_from_script_ = false;
  std::optional<pc::Nanos> restart_;  // the target of the seek back that is leaving the machine
  pc::Nanos shown_from_ = 0;          // the frame log takes refreshes from here
  bool device_open_ = false;
  bool audio_open_ = false;
  std::uint64_t step_ = 0;
  std::size_t key_waits_ = 0;
  std::size_t given_keys_ = 0;  // of options_.keys, taken
  pc::KeyPress last_key_;
  std::optional<pc::HostStop> thrown_;
  bool ended_ = false;  // the recording's end is written

  std::mutex keys_mutex_;
  std::deque<std::uint8_t> keys_;

  std::ofstream recording_;
  capture::FrameLog frame_log_;
};

// Where the run stands, for a title or a bar: "3/15 spinning tiles - 0:42" (the effect, its name,
// machine time); the time alone before the first effect.
std::string position_text(int call, std::string_view name, pc::Nanos t);

// What the viewer's keys do, one line each, for F1 and --help.
std::string_view controls_text();

// The word a recording gives a stop of this exit status.
std::string_view stop_reason(int status);

}  // namespace halcyone::realtime
