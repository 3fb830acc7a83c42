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

// Threads: every operation below is called on the program's thread (the thread that runs the
// program on its Pc), one at a time, never from two threads. A host may call back on its Pc from
// that thread only inside these calls, with two exceptions that any thread may use at any time:
// Pc::push_scan_code (a key event for port 60h) and Vga::latest (the last published picture).
// Any operation may throw HostStop unless it says otherwise; the program unwinds from there
// through its own clean-up, which may call the host again: a host throws its stop once.
class Host {
 public:
  virtual ~Host() = default;

  // --- Time ------------------------------------------------------------------------------------
  // A virtual host returns false: the clock is only what the costs and waits make it, and the
  // two operations after it are never called. A real-time host returns true.
  virtual bool real_time() const { return false; }
  // Machine time as the host's clock gives it: 0 when the program started, running on through
  // key waits (the PC's timer does not stop then). Never throws.
  virtual Nanos real_now() const { return 0; }
  // Sleeps until real_now() has reached `machine_time` (returns at once when it has). When the
  // host itself was held up for long (the process stopped, a debugger), it returns at the target
  // as if it had not been: the clock goes on from where it was, with no burst of ticks, frames or
  // audio. May throw HostStop when the host ends the run.
  virtual void wait_until(Nanos /*machine_time*/) {}
  // Called after every clock step, with the machine time reached; a host injects its scheduled
  // key events here and may throw HostStop to end the run.
  virtual void on_time(Nanos /*now*/) {}

  // --- Text console and keyboard -----------------------------------------------------------------
  // DOS string output, the bytes as the program wrote them.
  virtual void console_write(std::string_view bytes) = 0;
  // The next key for the BIOS wait (int 16h). Throws HostStop when there is none to come. A
  // real-time machine then catches its clock up with real_now(): the ticks of the wait fall to
  // whatever timer handler is hooked.
  virtual KeyPress wait_key() = 0;

  // --- Picture -----------------------------------------------------------------------------------
  virtual void video_mode_changed(std::uint8_t /*mode*/) {}
  // False when nothing looks at the pictures: the PC then neither snapshots video memory nor
  // calls refresh. Asked once, when the PC is made.
  virtual bool takes_pictures() const { return true; }
  // At every retrace start, with the state just published.
  virtual void refresh(const VgaSnapshot& /*frame*/) {}

  // --- Sound -------------------------------------------------------------------------------------
  // False when nothing listens: the source then only moves on by what it would have rendered
  // (its position stays its own), and audio is not called. Asked when the output opens.
  virtual bool takes_sound() const { return true; }
  // Audio rendered in virtual time, interleaved stereo at `rate`.
  virtual void audio(std::span<const std::int16_t> /*samples*/, int /*rate*/) {}
  // A real-time host that plays audio itself pulls from the source in its own callback, on a
  // thread of its own, between open_audio and the return of close_audio.
  virtual bool pulls_audio() const { return false; }
  virtual bool open_audio(int /*rate*/, class AudioSource* /*source*/) { return true; }
  // Never throws; also called by the Pc's destructor, on whichever thread destroys it.
  virtual void close_audio() {}

  // On the program's thread, through Pc::program_event.
  virtual void program_event(const ProgramEvent& /*event*/) {}
};

}  // namespace halcyone::pc
