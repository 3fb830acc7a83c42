#pragma once
// A recording of a real-time run's inputs: every key as it reached the program, with the machine
// time (and the clock step) at which it arrived, the machine, the answers of the sound device and
// how the run ended. The run is deterministic apart from these, so a replay that feeds them at the
// same places draws the same frames, byte for byte. The text format, one event a line, is in
// docs/recording.md.
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/seconds.hpp"
#include "pc/costs.hpp"
#include "pc/host.hpp"
#include "pc/profile.hpp"

namespace halcyone::recording {

inline constexpr std::string_view kMagic = "halcyone-recording";
inline constexpr int kVersion = 1;

// A BIOS key wait that ended with `key` at machine time `at`.
struct KeyWait {
  pc::Nanos at = 0;
  pc::KeyPress key;
};

// A scan code that reached the keyboard controller in clock step `step` (the step that ended at
// machine time `at`).
struct PortKey {
  std::uint64_t step = 0;
  pc::Nanos at = 0;
  std::uint8_t code = 0;
};

// The sound card's output opened at `rate` (or did not).
struct AudioOpen {
  int rate = 0;
  bool opened = false;
};

// How the run ended: the program exited by itself, or the host stopped it (Ctrl+C, the window
// closed, a signal) in clock step `step`, or while the BIOS waited for its `key_wait`th key.
struct End {
  enum class Kind { exit, stop } kind = Kind::exit;
  std::uint64_t step = 0;
  pc::Nanos at = 0;
  int status = 0;
  std::string reason;  // of a stop: one word ("interrupt", "window-closed", ...)
  std::optional<std::size_t> key_wait;  // a stop in the key wait of this index (0 = the first)
};

// A seek back: in clock step `step` (machine time `at`) the host left the machine and started a
// new one, which it fed the inputs that came before `target` and ran unshown up to `target`. The
// lines that follow are the new machine's, its steps counted from its own power-on.
struct Seek {
  std::uint64_t step = 0;
  pc::Nanos at = 0;
  pc::Nanos target = 0;
  // How many of each input the recording held when the seek came.
  std::size_t key_waits = 0, port_keys = 0, audio_opens = 0;
};

struct Recording {
  pc::MachineProfile profile;
  std::optional<pc::Nanos> start;  // played unpaced, muted and unshown up to here
  std::vector<KeyWait> key_waits;
  std::vector<PortKey> port_keys;
  std::vector<AudioOpen> audio_opens;
  std::vector<Seek> seeks;  // in order; each input above falls between two of them
  std::optional<End> end;
};

// The inputs of the machine a seek back starts, up to its `target`: every key wait (the setup is
// never asked again) and every sound device's answer, and the port keys that came before it.
Recording inputs_before(const Recording& inputs, pc::Nanos target);
// The machines of a recording one by one, each with its own inputs (its `start` the target it was
// run to); every machine but the last ends in `seek` with the step at which it was left.
struct Machine {
  Recording inputs;
  std::optional<Seek> left;
};
std::vector<Machine> machines(const Recording& recording);

// The cursor a replay feeds a machine from: the key waits in order, the port keys at their steps,
// the device's answers. The renderer's replay and the real-time host's seek back both read one.
class Script {
 public:
  Script() = default;
  explicit Script(Recording inputs) : inputs_(std::move(inputs)) {}
  const Recording& inputs() const { return inputs_; }

  // The next recorded key wait's key; nullopt when none is left.
  std::optional<pc::KeyPress> next_key();
  std::size_t keys_taken() const { return next_key_; }
  // When the key just taken arrived (never before `now`).
  pc::Nanos key_arrival(pc::Nanos now) const;
  // Hands `push` the port keys of clock step `step`, which ended at `now`; the reason when one
  // was recorded at another step or time (a recording of another program).
  std::optional<std::string> port_keys(std::uint64_t step, pc::Nanos now,
                                       const std::function<void(std::uint8_t)>& push);
  bool port_keys_left() const { return next_port_key_ < inputs_.port_keys.size(); }
  // The device's recorded answer to an open at `rate`; nullopt when none is left.
  std::optional<bool> audio_answer(int rate);

 private:
  Recording inputs_;
  std::size_t next_key_ = 0, next_port_key_ = 0, next_audio_open_ = 0;
};

// Each line as the recorder writes it, with its newline.
std::string header_lines(const pc::MachineProfile& profile, std::optional<pc::Nanos> start);
std::string line(const KeyWait& event);
std::string line(const PortKey& event);
std::string line(const AudioOpen& event);
std::string line(const End& event);
std::string line(const Seek& event);
// A seek forward needs nothing fed: it is written as a comment, for whoever reads the file.
std::string forward_seek_line(pc::Nanos at, pc::Nanos target);

struct Parsed {
  std::optional<Recording> recording;
  std::string error;  // "line N: what is wrong" when it is not a recording
};
Parsed parse(std::string_view text);

// Machine times are written with all nine decimals (host::exact_seconds) and read back exactly.
using host::exact_seconds;
std::optional<pc::Nanos> parse_exact_seconds(std::string_view text);

}  // namespace halcyone::recording
