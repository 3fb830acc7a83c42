#pragma once
// The demo in real time: the program on its own thread, SDL's events, window and presenting on
// the main thread, the audio in SDL's callback. Text mode is the terminal; mode 13h opens the
// window and mode 3 closes it.
#include <string>

#include "host/realtime/realtime_host.hpp"
#include "pc/pc.hpp"

namespace halcyone::sdl {

struct WindowOptions {
  realtime::RealTimeOptions run;  // recording, frame log, a later start
  // One line a picture shown: the wall time, the refresh and its machine time, the pacing clock.
  std::string presentation_log;
};

// Runs `program` with what this machine offers (no display: a BIOS without the VGA's display
// combination call; no audio device: no sound card) until it ends, the window is closed (status
// 0), or a signal comes (128 + its number). Returns the exit status; the terminal, the window and
// the audio device are back as they were on every way out. An output of the options that cannot
// be written ends it before the program starts, with status 64.
int run_realtime(const pc::Program& program, const WindowOptions& options = {});

}  // namespace halcyone::sdl
