#pragma once
// Where the window program's real-time host runs: the terminal as the text console and the BIOS
// keyboard, the window's mode for the main thread, the SDL audio device, and the stop the main
// thread asks for (the window closed, Ctrl+C, a signal).
#include <cstdint>
#include <functional>

#include "host/realtime/realtime_host.hpp"
#include "host/sdl/audio_output.hpp"
#include "host/sdl/stop_control.hpp"
#include "host/sdl/terminal.hpp"

namespace halcyone::sdl {

class SdlSurroundings final : public realtime::Surroundings {
 public:
  struct Links {
    StopControl& stop;
    KeySource& keys;
    ConsoleLine& console;
    std::function<void(std::uint8_t)> mode_changed;  // posts the mode to the main thread
    AudioOutput* audio;                               // nullptr: no sound device
    std::function<void(const pc::ProgramEvent&)> events = {};  // program thread
  };
  explicit SdlSurroundings(Links links) : links_(std::move(links)) {}

  void console_write(std::string_view bytes) override;
  std::optional<pc::KeyPress> next_key() override { return links_.keys.next(); }
  void video_mode_changed(std::uint8_t mode) override;
  bool open_audio(int rate, realtime::AudioRing& ring) override;
  void close_audio() override;
  std::optional<int> stop_requested() override { return links_.stop.requested(); }
  void program_event(const pc::ProgramEvent& event) override;

 private:
  Links links_;
};

}  // namespace halcyone::sdl
