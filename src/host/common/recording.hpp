#pragma once
// A recording of a real-time run's inputs: every key as it reached the program, with the machine
// time (and the clock step) at which it arrived, the machine, the answers of the sound device and
// how the run ended. The run is deterministic apart from these, so a replay that feeds them at the
// same places draws the same frames, byte for byte. The text format, one event a line, is in
// docs/recording.md.
#include <cstdint>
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

struct Recording {
  pc::MachineProfile profile;
  std::optional<pc::Nanos> start;  // played unpaced, muted and unshown up to here
  std::vector<KeyWait> key_waits;
  std::vector<PortKey> port_keys;
  std::vector<AudioOpen> audio_opens;
  std::optional<End> end;
};

// Each line as the recorder writes it, with its newline.
std::string header_lines(const pc::MachineProfile& profile, std::optional<pc::Nanos> start);
std::string line(const KeyWait& event);
std::string line(const PortKey& event);
std::string line(const AudioOpen& event);
std::string line(const End& event);

struct Parsed {
  std::optional<Recording> recording;
  std::string error;  // "line N: what is wrong" when it is not a recording
};
Parsed parse(std::string_view text);

// Machine times are written with all nine decimals (host::exact_seconds) and read back exactly.
using host::exact_seconds;
std::optional<pc::Nanos> parse_exact_seconds(std::string_view text);

}  // namespace halcyone::recording
