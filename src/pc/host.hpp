#pragma once
// What a host gives the simulated PC: a clock (virtual or real), the text console, the keyboard,
// and sinks for the picture and the sound. The program never sees the host; only the PC does.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pc/costs.hpp"
#include "pc/vga.hpp"

namespace halcyone::pc {

class Pc;

// The program a host runs on the PC it made; returns the process's exit status. Every host takes
// the program this way, so that no host depends on it.
using Program = std::function<int(Pc&)>;

// Thrown out of any PC call when the host ends the run (the window closed, a signal, a scripted
// key wait with no key left). The runner catches it; `status` becomes the process's exit status.
// `message` is the host's to tell, on its own error stream, once the run has ended.
struct HostStop {
  int status = 0;
  std::string message;
};

struct KeyPress {
  std::uint8_t ascii = 0;
  std::uint8_t scan = 0;
};

// Milestones of the program, for timelines and frame logs.
struct ProgramEvent {
  enum class Kind { setup, enter, leave, exit } kind = Kind::setup;
  int call = 0;               // effect call 1..15 (enter, leave)
  std::string_view entry;     // entry operation name (enter, leave)
  std::uint32_t stream = 0;   // stream position minus the stream start (enter, leave)
  std::uint16_t handover = 0; // handover_handle after the call (leave)
  int music_on = 0, rate = 0, memory_class = 0;  // setup
  int status = 0;             // exit
};

class Host {
 public:
  virtual ~Host() = default;

  // Time. A virtual host returns false: the clock is only what the costs and waits make it.
  // A real-time host returns true and sleeps in wait_until.
  virtual bool real_time() const { return false; }
  virtual Nanos real_now() const { return 0; }
  virtual void wait_until(Nanos /*machine_time*/) {}

  // Called after the clock has moved; a host injects its scheduled key events here and may throw
  // HostStop to end the run.
  virtual void on_time(Nanos /*now*/) {}

  // Text console (DOS string output, BIOS key wait).
  virtual void console_write(std::string_view bytes) = 0;
  // The next key for the BIOS wait; throw HostStop when there is none.
  virtual KeyPress wait_key() = 0;

  virtual void video_mode_changed(std::uint8_t /*mode*/) {}
  // At every retrace start, with the state just published.
  virtual void refresh(const VgaSnapshot& /*frame*/) {}
  // Audio rendered in virtual time, interleaved stereo at `rate`.
  virtual void audio(std::span<const std::int16_t> /*samples*/, int /*rate*/) {}
  // A real-time host that plays audio itself pulls from the source in its own callback.
  virtual bool pulls_audio() const { return false; }
  virtual bool open_audio(int /*rate*/, class AudioSource* /*source*/) { return true; }
  virtual void close_audio() {}

  // On the program's thread, through Pc::program_event.
  virtual void program_event(const ProgramEvent& /*event*/) {}
};

}  // namespace halcyone::pc
