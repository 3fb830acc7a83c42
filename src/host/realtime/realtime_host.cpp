#include "host/realtime/realtime_host.hpp"

#include "host/common/seconds.hpp"
#include "pc/keyboard.hpp"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <utility>

namespace halcyone::realtime {

namespace {
constexpr std::uint8_t kGraphicsMode = 0x13;
// How often a paused program looks for the word to go on.
constexpr pc::Nanos kPausedLook = 10'000'000;
constexpr pc::Nanos kUnknown = -1;
}  // namespace

bool take_option(RealTimeOptions& options, std::string_view name, std::string_view value,
                 std::string& error) {
  if (name == "--keys") {
    options.keys = value;
  } else if (name == "--record") {
    options.record = value;
  } else if (name == "--frame-log") {
    options.frame_log = value;
  } else if (name == "--start") {
    options.start = host::parse_seconds(value);
    if (!options.start) error = "--start: invalid value '" + std::string(value) + "'";
  } else {
    return false;
  }
  if (value.empty()) error = std::string(name) + ": needs a value";
  return true;
}

std::string position_text(int call, std::string_view name, pc::Nanos t) {
  const pc::Nanos seconds = std::max<pc::Nanos>(0, t) / 1'000'000'000;
  char clock[32];
  std::snprintf(clock, sizeof clock, "%lld:%02lld", static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  if (call < 1) return clock;
  return std::to_string(call) + "/15 " + std::string(name) + " - " + clock;
}

std::string_view controls_text() {
  return "  Pause, F9   pause and play on\n"
         "  F10         while paused, the next refresh\n"
         "  F5, F6      the start of the previous, the next effect\n"
         "  F7, F8      10 s back, forward\n"
         "  F1          this list\n";
}

std::string_view stop_reason(int status) {
  if (status == 0) return "closed";
  if (status == 128 + SIGINT) return "interrupt";
  if (status > 128) return "signal";
  return "error";
}

RealTimeHost::RealTimeHost(Surroundings& surroundings, TimeSource& time, pc::Nanos audio_lead,
                           std::size_t audio_ring_frames, RealTimeOptions options)
    : surroundings_(surroundings),
      options_(std::move(options)),
      clock_(time, audio_lead),
      ring_(clock_, time, audio_ring_frames),
      time_(time),
      live_(!options_.start.has_value()) {
  if (options_.start) target_ = Target{*options_.start, 0};
  for (auto& start : call_starts_) start.store(kUnknown);
}

int RealTimeHost::run(const pc::MachineProfile& profile, const pc::Program& program,
                      const std::function<void(pc::Pc*)>& machine) {
  start_clock();
  for (;;) {
    int status = 0;
    {
      pc::Pc pc(profile, *this);
      if (machine) machine(&pc);
      attach(&pc);
      try {
        status = program(pc);
      } catch (const pc::HostStop&) {
        if (!restart_) {
          attach(nullptr);
          if (machine) machine(nullptr);
          throw;
        }
      }
      attach(nullptr);
      if (machine) machine(nullptr);
    }
    if (!restart_) return status;
    next_machine();
  }
}

void RealTimeHost::next_machine() {
  // The new machine gets what the old one got before the target, and plays on from there.
  inputs_ = recording::inputs_before(inputs_, *restart_);
  script_ = recording::Script(inputs_);
  target_ = Target{*restart_, 0};
  shown_from_ = *restart_;
  restart_.reset();
  presentation_.clear();
  thrown_.reset();
  step_ = 0;
  key_waits_ = 0;
  ended_ = false;
  call_.store(0);
  last_call_ = 0;
  key_from_script_ = false;
}

void RealTimeHost::set_paused(bool paused) {
  paused_.store(paused);
  pause_changed_.store(true);
  if (paused) {
    clock_.pause();
    ring_.set_paused(true);
  } else {
    // The program's thread resumes the clock: it knows whether steps moved the sound.
    steps_wanted_.store(0);
  }
}

void RealTimeHost::step() {
  if (paused()) steps_wanted_.fetch_add(1);
}

void RealTimeHost::seek_to(pc::Nanos t) {
  const std::lock_guard lock(controls_mutex_);
  seek_wanted_ = Target{t, 0};
  seek_pending_.store(true);
}

void RealTimeHost::seek_effect(int delta) {
  const int shown = shown_call();
  const int call = std::clamp(shown + delta, 1, 15);
  if (call == shown && delta > 0) return;
  seek_call(call);
}

void RealTimeHost::seek_call(int call) {
  if (call < 1 || call > 15) return;
  const std::lock_guard lock(controls_mutex_);
  const pc::Nanos start = call_starts_[static_cast<std::size_t>(call)].load();
  seek_wanted_ = start != kUnknown ? Target{start, 0} : Target{0, call};
  seek_pending_.store(true);
}

std::optional<pc::Nanos> RealTimeHost::call_start(int call) const {
  if (call < 1 || call > 15) return std::nullopt;
  const pc::Nanos start = call_starts_[static_cast<std::size_t>(call)].load();
  if (start == kUnknown) return std::nullopt;
  return start;
}

std::string RealTimeHost::call_name(int call) const {
  if (call < 1 || call > 15) return {};
  const std::lock_guard lock(controls_mutex_);
  return call_names_[static_cast<std::size_t>(call)];
}

void RealTimeHost::go_live() {
  // The unpaced stretch is over: what the machine reached is what is seen now.
  clock_.hold(pc_->now());
  target_.reset();
  live_.store(true);
  shown_call_.store(last_call_);
  if (paused()) {
    // Paused, a seek still shows where it went: its first refresh.
    clock_.pause();
    stepping_ = true;
  }
}

void RealTimeHost::hold_while_paused() {
  // Played on: the clock goes on from where it stood, the sound anew if steps moved it.
  auto resume = [this] {
    pause_changed_.store(false);
    if (stepped_) ring_.drop();
    stepped_ = false;
    ring_.set_paused(false);
    clock_.resume();
  };
  if (pause_changed_.load() && !paused()) resume();
  while (paused() && !stepping_) {
    if (steps_wanted_.load() > 0) {
      steps_wanted_.fetch_sub(1);
      // A refresh the program drew ahead of the screen comes first; then the program runs on.
      if (const auto kept = presentation_.next_after(clock_.now())) {
        clock_.show(*kept);
        continue;
      }
      stepping_ = stepped_ = true;
      return;
    }
    if (seek_pending_.load() || surroundings_.stop_requested()) return;
    time_.sleep_until(time_.steady_now() + kPausedLook);
    if (!paused()) resume();
  }
}

void RealTimeHost::take_seek(pc::Nanos now) {
  // Every clock step looks: a flag, so that the lock is taken only when there is a seek.
  if (!seek_pending_.load(std::memory_order_relaxed)) return;
  std::optional<Target> wanted;
  {
    const std::lock_guard lock(controls_mutex_);
    wanted.swap(seek_wanted_);
    seek_pending_.store(false);
  }
  // Before the first effect there is nothing to seek in: the setup and the loading.
  const pc::Nanos first = call_starts_[1].load();
  if (!wanted || first == kUnknown) return;
  if (wanted->call == 0) wanted->time = std::max(wanted->time, first);
  if (wanted->call != 0 || wanted->time >= now) {
    if (wanted->call == 0) record(recording::forward_seek_line(now, wanted->time));
    target_ = wanted;
    live_.store(false);
    ring_.drop();
    return;
  }
  // Back: this machine goes, and a new one replays what came before the target.
  recording::Seek seek;
  seek.step = step_;
  seek.at = now;
  seek.target = wanted->time;
  record(recording::line(seek));
  restart_ = wanted->time;
  live_.store(false);
  ring_.drop();
  thrown_ = pc::HostStop{0, {}};
  throw *thrown_;
}

std::optional<std::string> RealTimeHost::open_outputs(const pc::MachineProfile& profile) {
  if (!options_.record.empty()) {
    recording_.open(options_.record, std::ios::binary | std::ios::trunc);
    if (!recording_) return "--record " + options_.record + ": " + std::strerror(errno);
    record(recording::header_lines(profile, options_.start));
  }
  if (!options_.frame_log.empty()) {
    if (auto why = frame_log_.open(options_.frame_log)) {
      return "--frame-log " + options_.frame_log + ": " + *why;
    }
  }
  return std::nullopt;
}

std::optional<std::string> RealTimeHost::finish() {
  std::optional<std::string> failure;
  if (recording_.is_open()) {
    recording_.flush();
    if (!recording_) failure = "could not write the recording " + options_.record;
  }
  if (!frame_log_.finish() && !failure) failure = "could not write the frame log " + options_.frame_log;
  return failure;
}

void RealTimeHost::record(const std::string& line) {
  if (recording_.is_open()) recording_ << line;
}

void RealTimeHost::key_event(std::uint8_t code) {
  const std::lock_guard lock(keys_mutex_);
  keys_.push_back(code);
}

void RealTimeHost::stop(int status, std::optional<std::size_t> key_wait, std::string message) {
  if (!ended_) {
    recording::End end;
    end.kind = recording::End::Kind::stop;
    end.step = step_;
    end.at = pc_ != nullptr ? pc_->now() : 0;
    end.status = status;
    end.reason = stop_reason(status);
    end.key_wait = key_wait;
    record(recording::line(end));
    ended_ = true;
  }
  thrown_ = pc::HostStop{status, std::move(message)};
  throw *thrown_;
}

bool RealTimeHost::readies_sound() const {
  if (!audio_open_ || pc_ == nullptr) return false;
  // A step's sound is not heard, but the notes go on into what is heard after the pause.
  if (live_.load()) return paused_.load();
  // Up to a start or a seek's target: its last stretch, or all the way to an effect whose start
  // is not known yet.
  return target_ && (target_->call != 0 || pc_->now() + pc::kSoundLeadIn >= target_->time);
}

void RealTimeHost::pace(pc::Nanos machine_time) {
  // Unwinding after a stop: the clean-up runs at once.
  if (thrown_) return;
  if (!live_.load(std::memory_order_relaxed)) {
    if (!target_ || target_->call != 0 || machine_time < target_->time || pc_ == nullptr) return;
    go_live();
  }
  hold_while_paused();
  // A step runs to its refresh at once; the clock stands.
  if (paused()) return;
  clock_.pace(machine_time);
}

void RealTimeHost::on_time(pc::Nanos now) {
  // A breath every 64 clock steps costs nothing measurable; the surroundings decide whether a
  // turn is due.
  constexpr std::uint64_t kStepsPerBreath = 64;
  if (++step_ % kStepsPerBreath == 0) surroundings_.breathe();
  if (thrown_) return;
  if (script_ && pc_ != nullptr) {
    const auto mismatch =
        script_->port_keys(step_, now, [this](std::uint8_t code) { pc_->push_scan_code(code); });
    if (mismatch) stop(1, std::nullopt, "halcyone: a seek back went astray (" + *mismatch + ")");
  }
  // The viewer's keys wait while a new machine replays the ones that came before them.
  if (pc_ != nullptr && (!script_ || !script_->port_keys_left())) {
    const std::lock_guard lock(keys_mutex_);
    while (!keys_.empty()) {
      const recording::PortKey key{step_, now, keys_.front()};
      keys_.pop_front();
      pc_->push_scan_code(key.code);
      inputs_.port_keys.push_back(key);
      record(recording::line(key));
    }
  }
  if (const auto status = surroundings_.stop_requested()) stop(*status, std::nullopt, {});
  if (pc_ != nullptr) take_seek(now);
}

void RealTimeHost::console_write(std::string_view bytes) {
  // A new machine's setup was answered already: it says nothing again.
  if (!replaying()) surroundings_.console_write(bytes);
}

pc::KeyPress RealTimeHost::wait_key() {
  if (thrown_) throw *thrown_;
  if (script_) {
    if (const auto key = script_->next_key()) {
      key_from_script_ = true;
      return *key;
    }
  }
  key_from_script_ = false;
  // The setup answered from the command line, as the renderer's --keys does.
  if (given_keys_ < options_.keys.size()) {
    last_key_ = pc::key_for_char(static_cast<std::uint8_t>(options_.keys[given_keys_++]));
    return last_key_;
  }
  for (;;) {
    if (const auto status = surroundings_.stop_requested()) stop(*status, key_waits_, {});
    std::optional<pc::KeyPress> key;
    try {
      key = surroundings_.next_key();
    } catch (const pc::HostStop& end) {
      stop(end.status, key_waits_, end.message);
    }
    if (key) {
      last_key_ = *key;
      return *key;
    }
  }
}

pc::Nanos RealTimeHost::key_arrival(pc::Nanos now) {
  ++key_waits_;
  if (key_from_script_) return script_->key_arrival(now);
  // The key came at the wall-clock moment the clock shows now; the machine may be a little ahead.
  const pc::Nanos at = std::max(now, clock_.now());
  // The key itself is what wait_key returned last; the BIOS asks for its time right after.
  inputs_.key_waits.push_back({at, last_key_});
  record(recording::line(inputs_.key_waits.back()));
  return at;
}

void RealTimeHost::video_mode_changed(std::uint8_t mode) {
  // Leaving a machine, or replaying one, the window stays as it is.
  if (replaying() && mode != kGraphicsMode) return;
  if (mode != kGraphicsMode) presentation_.clear();
  surroundings_.video_mode_changed(mode);
}

void RealTimeHost::refresh(const pc::VgaSnapshot& frame) {
  if (stepping_) {
    stepping_ = false;
    clock_.show(frame.time);
  }
  // A new machine's refreshes before its target were logged as the old one drew them.
  if (frame_log_.is_open() && pc_ != nullptr && frame.time >= shown_from_) {
    frame_log_.refresh(frame, call_.load(std::memory_order_relaxed),
                       pc_->music_position().order.load(std::memory_order_relaxed),
                       pc_->music_position().row.load(std::memory_order_relaxed));
  }
  if (live_.load(std::memory_order_relaxed)) presentation_.push(frame);
}

bool RealTimeHost::open_audio(int rate) {
  // A new machine gets the answer the first one got; the device may still be open for it.
  const auto scripted = script_ ? script_->audio_answer(rate) : std::nullopt;
  if (!device_open_ && scripted.value_or(true)) device_open_ = surroundings_.open_audio(rate, ring_);
  if (device_open_) ring_.open(rate);
  const bool opened = scripted.value_or(device_open_);
  audio_open_ = opened && device_open_;
  if (!scripted) {
    inputs_.audio_opens.push_back({rate, opened});
    record(recording::line(inputs_.audio_opens.back()));
  }
  return opened;
}

void RealTimeHost::close_audio() {
  if (!audio_open_) return;
  audio_open_ = false;
  ring_.close();
  // Leaving a machine for a seek back, the device stays open for the next one.
  if (restart_) return;
  device_open_ = false;
  surroundings_.close_audio();
}

void RealTimeHost::audio(std::span<const std::int16_t> samples, int) {
  if (pc_ != nullptr) ring_.push(samples, pc_->now());
}

void RealTimeHost::program_event(const pc::ProgramEvent& event) {
  using Kind = pc::ProgramEvent::Kind;
  if (event.kind == Kind::enter) {
    call_.store(event.call);
    last_call_ = event.call;
    if (event.call >= 1 && event.call <= 15) {
      const std::lock_guard lock(controls_mutex_);
      call_starts_[static_cast<std::size_t>(event.call)].store(pc_ != nullptr ? pc_->now() : 0);
      // "run_spinning_tiles" reads "spinning tiles".
      std::string name(event.entry.starts_with("run_") ? event.entry.substr(4) : event.entry);
      std::replace(name.begin(), name.end(), '_', ' ');
      call_names_[static_cast<std::size_t>(event.call)] = std::move(name);
    }
    if (live()) shown_call_.store(event.call);
    // A seek to an effect whose start was not known yet ends here.
    if (!live() && target_ && target_->call == event.call && pc_ != nullptr && !restart_) {
      go_live();
    }
  }
  if (event.kind == Kind::leave) call_.store(0);
  // Leaving a machine for a seek back is no end of the run, and a new machine's setup no news.
  if (restart_ || (replaying() && event.kind == Kind::setup)) return;
  if (event.kind == Kind::exit && !ended_) {
    recording::End end;
    end.step = step_;
    end.at = pc_ != nullptr ? pc_->now() : 0;
    end.status = event.status;
    record(recording::line(end));
    ended_ = true;
  }
  surroundings_.program_event(event);
}

}  // namespace halcyone::realtime
