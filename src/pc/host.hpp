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
  bool credits = false;       // the call that scrolls the credits until Esc (enter, leave)
  std::uint32_t stream = 0;   // stream position minus the stream start (enter, leave)
  std::uint16_t handover = 0; // handover_handle after the call (leave)
  int music_on = 0, rate = 0, memory_class = 0;  // setup
  // The music position (order x 64 + row) that the effects before the credits run to (setup),
  // so that a host can tell how far the run has come without knowing the program.
  int music_end_rows = 0;
  int status = 0;             // exit
};

// How long before a known start of listening a host readies the sound (Host::readies_sound):
// longer than the notes of the music sound on by themselves.
inline constexpr std::int64_t kSoundLeadIn = 3'000'000'000;  // ns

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
  // Called before every clock step, with the machine time the step goes to. A real-time host
  // sleeps here while that time is ahead of its pacing clock; it never moves machine time itself,
  // so the program sees every retrace and tick where it falls, exactly as in virtual time. Never
  // throws: a stop asked for meanwhile comes out of the on_time that follows.
  virtual void pace(Nanos /*machine_time*/) {}
  // Called after every clock step, with the machine time reached; a host injects its scheduled
  // key events here and may throw HostStop to end the run.
  virtual void on_time(Nanos /*now*/) {}

  // --- Text console and keyboard -----------------------------------------------------------------
  // DOS string output, the bytes as the program wrote them.
  virtual void console_write(std::string_view bytes) = 0;
  // The next key for the BIOS wait (int 16h). Throws HostStop when there is none to come.
  virtual KeyPress wait_key() = 0;
  // The machine time at which the key that wait_key just returned arrived (never before `now`).
  // The BIOS wait is the one place where machine time follows the host: the PC's timer ran on
  // while it waited, and those ticks fall to whatever timer handler is hooked. A virtual host
  // returns `now`: its keys are there at once.
  virtual Nanos key_arrival(Nanos now) { return now; }

  // --- Picture -----------------------------------------------------------------------------------
  virtual void video_mode_changed(std::uint8_t /*mode*/) {}
  // False when nothing looks at the pictures: the PC then neither snapshots video memory nor
  // calls refresh. Asked once, when the PC is made.
  virtual bool takes_pictures() const { return true; }
  // At every retrace start, with the state just published.
  virtual void refresh(const VgaSnapshot& /*frame*/) {}

  // --- Sound -------------------------------------------------------------------------------------
  // The sound card's output opens at `rate`; false when no device answers. Every host gets the
  // sound the same way: the PC renders it on the program's thread at the machine times at which
  // it falls and hands it to audio().
  virtual bool open_audio(int /*rate*/) { return true; }
  // Never throws; also called by the Pc's destructor while the output is open.
  virtual void close_audio() {}
  // False while nothing listens: the source then only moves on by what it would have rendered
  // (its position stays its own), and audio is not called. Asked for every chunk.
  virtual bool takes_sound() const { return true; }
  // While takes_sound() is false: whether the source mixes what it would play all the same, and
  // drops it. A muted source starts its notes anew when it is heard again, so a host that starts
  // listening at a known time readies the sound for kSoundLeadIn before it: what is heard from
  // then on is the sound of a run that was heard throughout. Asked for every chunk.
  virtual bool readies_sound() const { return false; }
  // Audio rendered at the machine times at which it falls, interleaved stereo at `rate`.
  virtual void audio(std::span<const std::int16_t> /*samples*/, int /*rate*/) {}

  // On the program's thread, through Pc::program_event.
  virtual void program_event(const ProgramEvent& /*event*/) {}
};

}  // namespace halcyone::pc
