#pragma once
// The real-time host as the simulated PC sees it: the host's steady clock, the terminal as the
// text console and keyboard, the window's mode and the audio device. All of it is called on the
// program's own thread; a stop asked for by the main thread comes out of the next wait or clock
// step as pc::HostStop, so that the program unwinds through its own clean-up.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "host/realtime/real_time_clock.hpp"
#include "host/sdl/audio_output.hpp"
#include "host/sdl/stop_control.hpp"
#include "host/sdl/terminal.hpp"
#include "pc/host.hpp"

namespace halcyone::sdl {

class SdlHost final : public pc::Host {
 public:
  struct Links {
    StopControl& stop;
    realtime::TimeSource& time;  // its sleeps end at a stop (StopClock over `stop`)
    KeySource& keys;
    ConsoleLine& console;
    std::function<void(std::uint8_t)> mode_changed;  // posts the mode to the main thread
    AudioOutput* audio;                               // nullptr: no sound device
    std::function<void(const pc::ProgramEvent&)> events = {};  // program thread
  };
  explicit SdlHost(Links links);

  // Machine time 0 is now: called on the program thread just before the program starts.
  void start_clock() { clock_.restart(); }

  bool real_time() const override { return true; }
  pc::Nanos real_now() const override { return clock_.now(); }
  // Sleeps (never spins) until the machine time has come on the host's clock; after a stall of
  // the host the clock re-anchors instead of catching up.
  void wait_until(pc::Nanos machine_time) override;
  void on_time(pc::Nanos now) override;

  void console_write(std::string_view bytes) override;
  pc::KeyPress wait_key() override;

  void video_mode_changed(std::uint8_t mode) override;
  bool pulls_audio() const override { return true; }
  bool open_audio(int rate, pc::AudioSource* source) override;
  void close_audio() override;
  void program_event(const pc::ProgramEvent& event) override;

  // The stop handed to the program, once it was. The stop is thrown once: the clean-up that runs
  // while it unwinds may spend time again, and then it runs on at full speed instead.
  const std::optional<pc::HostStop>& stop_thrown() const { return thrown_; }
  const realtime::RealTimeClock& clock() const { return clock_; }

 private:
  [[noreturn]] void throw_stop(pc::HostStop stop);
  void check_stop();

  Links links_;
  realtime::RealTimeClock clock_;
  std::optional<pc::HostStop> thrown_;
};

}  // namespace halcyone::sdl
