#include "host/realtime/realtime_host.hpp"

#include "host/common/seconds.hpp"

#include <csignal>
#include <cstring>
#include <utility>

namespace halcyone::realtime {

namespace {
constexpr std::uint8_t kGraphicsMode = 0x13;
}  // namespace

bool take_option(RealTimeOptions& options, std::string_view name, std::string_view value,
                 std::string& error) {
  if (name == "--record") {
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
      live_(!options_.start.has_value()) {}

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

void RealTimeHost::pace(pc::Nanos machine_time) {
  // Unwinding after a stop: the clean-up runs at once.
  if (thrown_) return;
  if (!live_.load(std::memory_order_relaxed)) {
    if (machine_time < *options_.start || pc_ == nullptr) return;
    // The unpaced stretch is over: what the machine reached is what is seen now.
    clock_.hold(pc_->now());
    live_.store(true);
  }
  clock_.pace(machine_time);
}

void RealTimeHost::on_time(pc::Nanos now) {
  // A breath every 64 clock steps costs nothing measurable; the surroundings decide whether a
  // turn is due.
  constexpr std::uint64_t kStepsPerBreath = 64;
  if (++step_ % kStepsPerBreath == 0) surroundings_.breathe();
  {
    const std::lock_guard lock(keys_mutex_);
    while (!keys_.empty() && pc_ != nullptr && !thrown_) {
      const std::uint8_t code = keys_.front();
      keys_.pop_front();
      pc_->push_scan_code(code);
      record(recording::line(recording::PortKey{step_, now, code}));
    }
  }
  if (thrown_) return;
  if (const auto status = surroundings_.stop_requested()) stop(*status, std::nullopt, {});
}

void RealTimeHost::console_write(std::string_view bytes) { surroundings_.console_write(bytes); }

pc::KeyPress RealTimeHost::wait_key() {
  if (thrown_) throw *thrown_;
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
  // The key came at the wall-clock moment the clock shows now; the machine may be a little ahead.
  const pc::Nanos at = std::max(now, clock_.now());
  // The key itself is what wait_key returned last; the BIOS asks for its time right after.
  record(recording::line(recording::KeyWait{at, last_key_}));
  ++key_waits_;
  return at;
}

void RealTimeHost::video_mode_changed(std::uint8_t mode) {
  if (mode != kGraphicsMode) presentation_.clear();
  surroundings_.video_mode_changed(mode);
}

void RealTimeHost::refresh(const pc::VgaSnapshot& frame) {
  if (frame_log_.is_open() && pc_ != nullptr) {
    frame_log_.refresh(frame, call_.load(std::memory_order_relaxed),
                       pc_->music_position().order.load(std::memory_order_relaxed),
                       pc_->music_position().row.load(std::memory_order_relaxed));
  }
  if (live_.load(std::memory_order_relaxed)) presentation_.push(frame);
}

bool RealTimeHost::open_audio(int rate) {
  const bool opened = surroundings_.open_audio(rate, ring_);
  if (opened) ring_.open(rate);
  audio_open_ = opened;
  record(recording::line(recording::AudioOpen{rate, opened}));
  return opened;
}

void RealTimeHost::close_audio() {
  if (!audio_open_) return;
  audio_open_ = false;
  surroundings_.close_audio();
  ring_.close();
}

void RealTimeHost::audio(std::span<const std::int16_t> samples, int) {
  if (pc_ != nullptr) ring_.push(samples, pc_->now());
}

void RealTimeHost::program_event(const pc::ProgramEvent& event) {
  using Kind = pc::ProgramEvent::Kind;
  if (event.kind == Kind::enter) call_.store(event.call);
  if (event.kind == Kind::leave) call_.store(0);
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
