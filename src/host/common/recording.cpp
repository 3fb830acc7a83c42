/*
 * Writes a real-time run's inputs as lines of text, reads that text back and hands the inputs out
 * again in order. The line writers and parse() share one word layout, so a change to either needs
 * the same change in the other. Seeks cut a recording into machines: machines() walks them in
 * order and uses inputs_before() to give each new machine what its predecessor had been fed up to
 * the target. Script keeps a separate position for key waits, port keys and audio answers, and
 * each moves only forward.
 */
#include "host/common/recording.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace halcyone::recording {

namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

// The words are views into `text`, so they must not outlive it. Runs of blanks count as one
// separator, and the carriage return is one too, so a file with CRLF line ends reads the same.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(" \t\r", at);
    if (start == std::string_view::npos) break;
    // The last word has no blank after it; min() turns the npos of that search into the end of the
    // text.
    const std::size_t end = std::min(text.find_first_of(" \t\r", start), text.size());
    out.push_back(text.substr(start, end - start));
    at = end;
  }
  return out;
}

// The whole word has to be the number: "12x", an empty word and a value too large for T all give
// nullopt. A minus sign is accepted only when T is signed.
template <class T>
std::optional<T> number(std::string_view text, int base = 10) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Exactly "0x" and two digits, the form hex() writes: "0x1c" gives 28, while "0x5" and "1c" are
// refused.
std::optional<std::uint8_t> byte(std::string_view text) {
  if (!text.starts_with("0x") || text.size() != 4) return std::nullopt;
  return number<std::uint8_t>(text.substr(2), 16);
}

std::string hex(std::uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", value);
  return text;
}

const char* cpu_name(pc::CpuClass cpu) {
  switch (cpu) {
    case pc::CpuClass::i286: return "286";
    case pc::CpuClass::i386: return "386";
    case pc::CpuClass::i486: return "486";
  }
  return "486";
}

// Fields start at word 1, after "machine". They may come in any order; one left out keeps the
// value `profile` already has, and a repeated one takes the last. On false the earlier fields have
// already been changed, which does no harm in parse(), as a refusal drops the whole recording.
bool parse_machine(const std::vector<std::string_view>& w, pc::MachineProfile& profile) {
  for (std::size_t i = 1; i < w.size(); ++i) {
    const std::size_t eq = w[i].find('=');
    if (eq == std::string_view::npos) return false;
    const std::string_view name = w[i].substr(0, eq), value = w[i].substr(eq + 1);
    if (name == "low-memory") {
      const auto v = number<std::uint32_t>(value);
      if (!v) return false;
      profile.low_memory_bytes = *v;
    } else if (name == "cpu") {
      if (value == "286") profile.cpu = pc::CpuClass::i286;
      else if (value == "386") profile.cpu = pc::CpuClass::i386;
      else if (value == "486") profile.cpu = pc::CpuClass::i486;
      else return false;
    } else if (name == "display") {
      if (value == "none") {
        profile.display_code = std::nullopt;
      } else {
        const auto v = byte(value);
        if (!v) return false;
        profile.display_code = *v;
      }
    } else if (name == "xms" || name == "sound") {
      if (value != "0" && value != "1") return false;
      (name == "xms" ? profile.xms_present : profile.sound_present) = value == "1";
    } else if (name == "xms-kb") {
      const auto v = number<std::uint16_t>(value);
      if (!v) return false;
      profile.xms_free_kb = *v;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

// Exactly nine decimals are required because the fraction is then the nanosecond count as it
// stands: "1.000000250" gives 1,000,000,250, while "1.5" is refused instead of being read as 5 ns.
std::optional<pc::Nanos> parse_exact_seconds(std::string_view text) {
  const std::size_t dot = text.find('.');
  if (dot == std::string_view::npos || text.size() - dot - 1 != 9) return std::nullopt;
  const auto whole = number<std::int64_t>(text.substr(0, dot));
  const auto fraction = number<std::int64_t>(text.substr(dot + 1));
  // The limit of 1e9 whole seconds keeps the result just above 1e18 at most, within 64 signed
  // bits.
  if (!whole || !fraction || *whole < 0 || *whole > 1'000'000'000 || *fraction < 0) {
    return std::nullopt;
  }
  return *whole * kNanosPerSecond + *fraction;
}

std::string header_lines(const pc::MachineProfile& profile, std::optional<pc::Nanos> start) {
  std::string out = std::string(kMagic) + " " + std::to_string(kVersion) + "\n";
  out += "machine low-memory=" + std::to_string(profile.low_memory_bytes) +
         " cpu=" + cpu_name(profile.cpu) +
         " display=" + (profile.display_code ? hex(*profile.display_code) : "none") +
         " xms=" + (profile.xms_present ? "1" : "0") +
         " xms-kb=" + std::to_string(profile.xms_free_kb) +
         " sound=" + (profile.sound_present ? "1" : "0") + "\n";
  if (start) out += "start " + exact_seconds(*start) + "\n";
  return out;
}

std::string line(const KeyWait& event) {
  return "key " + exact_seconds(event.at) + " " + hex(event.key.ascii) + " " +
         hex(event.key.scan) + "\n";
}

std::string line(const PortKey& event) {
  return "port " + std::to_string(event.step) + " " + exact_seconds(event.at) + " " +
         hex(event.code) + "\n";
}

std::string line(const AudioOpen& event) {
  return "audio " + std::to_string(event.rate) + " " + (event.opened ? "opened" : "failed") + "\n";
}

// A stop in a key wait is written with the wait's index in place of the step, so `step` is lost in
// that case. parse() counts the words, so a reason must be a single word without blanks; an empty
// one becomes "stop" to keep the count right.
std::string line(const End& event) {
  std::string out = "end ";
  if (event.key_wait) {
    out += "key-wait ";
    out += std::to_string(*event.key_wait);
  } else {
    out += std::to_string(event.step);
  }
  // Appended piece by piece: GCC 12 sees overlapping copies in `" " + string` where there are none.
  out += ' ';
  out += exact_seconds(event.at);
  out += event.kind == End::Kind::exit ? " exit " : " stop ";
  out += std::to_string(event.status);
  if (event.kind == End::Kind::stop) {
    out += ' ';
    out += event.reason.empty() ? std::string("stop") : event.reason;
  }
  out += '\n';
  return out;
}

// The input counts in the Seek are not written. parse() takes them from where the line stands, so
// it has to be written after every input that came before the seek.
std::string line(const Seek& event) {
  return "seek " + std::to_string(event.step) + " " + exact_seconds(event.at) + " " +
         exact_seconds(event.target) + "\n";
}

std::string forward_seek_line(pc::Nanos at, pc::Nanos target) {
  return "# seek forward " + exact_seconds(at) + " " + exact_seconds(target) + "\n";
}

Recording inputs_before(const Recording& inputs, pc::Nanos target) {
  Recording out;
  out.profile = inputs.profile;
  out.start = target;
  out.key_waits = inputs.key_waits;
  out.audio_opens = inputs.audio_opens;
  for (const PortKey& key : inputs.port_keys) {
    // Strictly before: a port key that came exactly at `target` is left out.
    if (key.at < target) out.port_keys.push_back(key);
  }
  return out;
}

// The counts in each Seek run over the whole recording, so the three positions carry on from one
// machine to the next. Example: port keys at 1 s and 4 s, a seek at 5 s back to 3 s, then a key at
// 3.5 s. The first machine gets 1 s and 4 s, the second 1 s and 3.5 s.
std::vector<Machine> machines(const Recording& recording) {
  std::vector<Machine> out;
  Recording current;
  current.profile = recording.profile;
  current.start = recording.start;
  std::size_t keys = 0, ports = 0, opens = 0;
  auto take_up_to = [&](std::size_t key_end, std::size_t port_end, std::size_t open_end) {
    for (; keys < key_end; ++keys) current.key_waits.push_back(recording.key_waits[keys]);
    for (; ports < port_end; ++ports) current.port_keys.push_back(recording.port_keys[ports]);
    for (; opens < open_end; ++opens) current.audio_opens.push_back(recording.audio_opens[opens]);
  };
  for (const Seek& seek : recording.seeks) {
    take_up_to(seek.key_waits, seek.port_keys, seek.audio_opens);
    // Has to come before the push below, which moves `current` away.
    Recording next = inputs_before(current, seek.target);
    out.push_back({std::move(current), seek});
    current = std::move(next);
  }
  take_up_to(recording.key_waits.size(), recording.port_keys.size(), recording.audio_opens.size());
  current.end = recording.end;
  out.push_back({std::move(current), std::nullopt});
  return out;
}

std::optional<pc::KeyPress> Script::next_key() {
  if (next_key_ >= inputs_.key_waits.size()) return std::nullopt;
  return inputs_.key_waits[next_key_++].key;
}

// next_key() has already moved on, so the key just taken is one back; before the first one there
// is none, and `now` stands.
pc::Nanos Script::key_arrival(pc::Nanos now) const {
  if (next_key_ == 0) return now;
  return std::max(now, inputs_.key_waits[next_key_ - 1].at);
}

// Call it with rising steps. With keys at steps 10, 10 and 12, step 10 pushes two and step 11
// none; going straight to 13 reports the key at 12 as missed. After a mismatch the position stays
// on that key, and keys pushed earlier in the call remain pushed.
std::optional<std::string> Script::port_keys(std::uint64_t step, pc::Nanos now,
                                             const std::function<void(std::uint8_t)>& push) {
  const auto& keys = inputs_.port_keys;
  for (; next_port_key_ < keys.size() && keys[next_port_key_].step <= step; ++next_port_key_) {
    const auto& key = keys[next_port_key_];
    if (key.step != step || key.at != now) {
      return "a key at step " + std::to_string(key.step) + ", " + exact_seconds(key.at) + " s";
    }
    push(key.code);
  }
  return std::nullopt;
}

// An open at another rate than recorded uses up the answer too and gives false, like a recorded
// failure.
std::optional<bool> Script::audio_answer(int rate) {
  if (next_audio_open_ >= inputs_.audio_opens.size()) return std::nullopt;
  const auto& open = inputs_.audio_opens[next_audio_open_++];
  return open.rate == rate && open.opened;
}

Parsed parse(std::string_view text) {
  Parsed parsed;
  Recording recording;
  bool header = false;
  std::size_t number_of_line = 0;
  auto refuse = [&](std::string why) {
    parsed.error = "line " + std::to_string(number_of_line) + ": " + why;
    return parsed;
  };
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    // Without a final newline, npos makes this the rest of the text.
    const std::string_view raw = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
    ++number_of_line;
    const auto w = words(raw);
    // Blank lines and comments still count in the line numbers, and may stand before the header.
    if (w.empty() || w[0].starts_with('#')) continue;
    if (!header) {
      if (w.size() != 2 || w[0] != kMagic) return refuse("not a recording of this program");
      if (w[1] != std::to_string(kVersion)) return refuse("a recording of another version");
      header = true;
      continue;
    }
    if (recording.end) return refuse("an event after the end");
    if (w[0] == "machine") {
      if (!parse_machine(w, recording.profile)) return refuse("a machine this program lacks");
    } else if (w[0] == "start") {
      const auto t = w.size() == 2 ? parse_exact_seconds(w[1]) : std::nullopt;
      if (!t) return refuse("a start that is not a time");
      recording.start = t;
    } else if (w[0] == "key") {
      const auto t = w.size() == 4 ? parse_exact_seconds(w[1]) : std::nullopt;
      const auto ascii = w.size() == 4 ? byte(w[2]) : std::nullopt;
      const auto scan = w.size() == 4 ? byte(w[3]) : std::nullopt;
      if (!t || !ascii || !scan) return refuse("a key wait needs a time, a character and a scan code");
      recording.key_waits.push_back({*t, {*ascii, *scan}});
    } else if (w[0] == "port") {
      const auto step = w.size() == 4 ? number<std::uint64_t>(w[1]) : std::nullopt;
      const auto t = w.size() == 4 ? parse_exact_seconds(w[2]) : std::nullopt;
      const auto code = w.size() == 4 ? byte(w[3]) : std::nullopt;
      if (!step || !t || !code) return refuse("a port key needs a step, a time and a scan code");
      // Steps count from the power-on of the machine the key reached.
      const std::size_t first = recording.seeks.empty() ? 0 : recording.seeks.back().port_keys;
      // Only keys of the same machine are compared: after a seek, step 20 may follow step 900.
      // Equal steps pass, as several keys can arrive in one step. Script::port_keys() looks only
      // at the next key, so it relies on this order.
      if (recording.port_keys.size() > first && *step < recording.port_keys.back().step) {
        return refuse("port keys out of order");
      }
      recording.port_keys.push_back({*step, *t, *code});
    } else if (w[0] == "audio") {
      const auto rate = w.size() == 3 ? number<int>(w[1]) : std::nullopt;
      // w[2] is reached only when `rate` is set, which means there are three words.
      if (!rate || (w[2] != "opened" && w[2] != "failed")) {
        return refuse("an audio line needs a rate and opened or failed");
      }
      recording.audio_opens.push_back({*rate, w[2] == "opened"});
    } else if (w[0] == "seek") {
      const auto step = w.size() == 4 ? number<std::uint64_t>(w[1]) : std::nullopt;
      const auto t = w.size() == 4 ? parse_exact_seconds(w[2]) : std::nullopt;
      const auto target = w.size() == 4 ? parse_exact_seconds(w[3]) : std::nullopt;
      if (!step || !t || !target) return refuse("a seek needs a step, a time and a target");
      if (*target >= *t) return refuse("a seek back needs a target before its time");
      // The sizes at this moment mark where the old machine's inputs end; machines() splits there.
      recording.seeks.push_back({*step, *t, *target, recording.key_waits.size(),
                                 recording.port_keys.size(), recording.audio_opens.size()});
    } else if (w[0] == "end") {
      End end;
      // The index of the time word. "end 700 5.000000000 exit 0" has it at 2 and five words, at +
      // 3; "end key-wait 2 5.000000000 stop 1 interrupt" has it at 3 and seven, at + 4.
      std::size_t at = 1;
      if (w.size() > 2 && w[1] == "key-wait") {
        const auto index = number<std::size_t>(w[2]);
        if (!index) return refuse("a key wait's end needs its index");
        end.key_wait = *index;
        at = 3;
      } else {
        const auto step = w.size() > 1 ? number<std::uint64_t>(w[1]) : std::nullopt;
        if (!step) return refuse("an end needs its step");
        end.step = *step;
        at = 2;
      }
      const auto t = w.size() > at ? parse_exact_seconds(w[at]) : std::nullopt;
      const bool exit = w.size() == at + 3 && w[at + 1] == "exit";
      const bool stop = w.size() == at + 4 && w[at + 1] == "stop";
      const auto status = (exit || stop) ? number<int>(w[at + 2]) : std::nullopt;
      if (!t || !status) return refuse("an end needs a time, exit or stop, and a status");
      end.at = *t;
      end.kind = exit ? End::Kind::exit : End::Kind::stop;
      end.status = *status;
      if (stop) end.reason = w[at + 3];
      if (end.key_wait && end.kind != End::Kind::stop) return refuse("only a stop ends a key wait");
      recording.end = std::move(end);
    } else {
      return refuse("unknown event '" + std::string(w[0]) + "'");
    }
  }
  if (!header) return refuse("empty: not a recording");
  parsed.recording = std::move(recording);
  return parsed;
}

}  // namespace halcyone::recording
