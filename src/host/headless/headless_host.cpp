#include "host/headless/headless_host.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <iostream>
#include <string>
#include <utility>

#include "host/common/signal_watch.hpp"
#include "host/capture/output_files.hpp"
#include "host/capture/png_frame.hpp"
#include "host/capture/video_pieces.hpp"
#include "host/capture/video_sink.hpp"
#include "pc/keyboard.hpp"

namespace halcyone {

namespace {

constexpr std::uint8_t kEscScanCode = 1;
constexpr std::uint8_t kGraphicsMode = 0x13;

// Refresh `frame` of the machine that runs: after the k-th seek back of a replay the new machine
// counts its refreshes anew, and its pictures are told apart as frame-NNNNNN.seekK.
std::string frame_name(std::int64_t frame, int seeks, std::string_view extension) {
  char text[48];
  if (seeks == 0) {
    std::snprintf(text, sizeof text, "frame-%06lld.", static_cast<long long>(frame));
  } else {
    std::snprintf(text, sizeof text, "frame-%06lld.seek%d.", static_cast<long long>(frame), seeks);
  }
  return std::string(text) + std::string(extension);
}

}  // namespace

pc::KeyPress key_for(char c) { return pc::key_for_char(static_cast<std::uint8_t>(c)); }

HeadlessHost::HeadlessHost(const HeadlessOptions& options, std::ostream& console,
                           std::ostream* progress, bool terminal)
    : options_(options),
      console_(console),
      progress_(progress),
      time_limit_(machine_time_limit(options)) {
  if (progress_ != nullptr && (terminal || options_.progress)) {
    bar_ = std::make_unique<ProgressBar>(*progress_, terminal, options_.to, options_.esc_after);
  }
}

HeadlessHost::~HeadlessHost() {
  track_.reset();
  temporary_track_.remove();
}

std::optional<std::string> HeadlessHost::open_sinks() {
  // Every output is checked or prepared here, before the run: an error names the option and the
  // path as the user gave them.
  auto refuse = [](std::string_view option, const std::string& path, const std::string& why) {
    return std::string(option) + " " + path + ": " + why;
  };
  std::vector<NamedOutput> files;
  for (const auto& [option, path] :
       {std::pair{"--timeline", &options_.timeline}, std::pair{"--frame-log", &options_.frame_log},
        std::pair{"--wav", &options_.wav}, std::pair{"--video", &options_.video},
        std::pair{"--contact-sheet", &options_.contact_sheet}}) {
    if (!path->empty()) files.push_back({option, *path});
  }
  // Before anything is opened: an output must never write over the program or another output.
  if (auto why = check_distinct_outputs(files, options_.program_file)) return why;
  for (const auto& [option, dir] : {std::pair{"--png", &options_.png_dir},
                                    std::pair{"--raw", &options_.raw_dir}}) {
    if (dir->empty()) continue;
    if (auto why = prepare_output_directory(*dir)) return refuse(option, *dir, *why);
  }
  for (const NamedOutput& file : files) {
    if (auto why = output(file.option).open(file.path)) return refuse(file.option, file.path, *why);
  }
  if (!options_.timeline.empty()) {
    timeline_.open(timeline_file_.write_path(), std::ios::binary | std::ios::trunc);
    if (!timeline_) return refuse("--timeline", options_.timeline, std::strerror(errno));
  }
  if (!options_.frame_log.empty()) {
    if (auto why = frame_log_.open(frame_log_file_.write_path())) {
      return refuse("--frame-log", options_.frame_log, *why);
    }
  }
  if (!options_.wav.empty()) {
    track_ = std::make_unique<AudioTrack>(wav_file_.write_path(), options_.wav);
    if (track_->open()) return refuse("--wav", options_.wav, std::strerror(errno));
  } else if (!options_.video.empty()) {
    // The video's own track, in a side file of the run's own that goes when the run ends.
    if (auto why = temporary_track_.create(video_file_.write_path(), "audio", ".wav")) {
      return refuse("--video", options_.video, *why);
    }
    track_ = std::make_unique<AudioTrack>(temporary_track_.path(),
                                          "of the video " + options_.video);
    if (track_->open()) return refuse("--video", options_.video, std::strerror(errno));
  }
  if (!options_.video.empty()) {
    video_ = make_video();
    if (auto error = video_->open()) return refuse("--video", options_.video, *error);
  }
  if (!options_.contact_sheet.empty()) sheet_ = std::make_unique<ContactSheet>();
  return std::nullopt;
}

OutputFile& HeadlessHost::output(std::string_view option) {
  if (option == "--timeline") return timeline_file_;
  if (option == "--frame-log") return frame_log_file_;
  if (option == "--wav") return wav_file_;
  if (option == "--video") return video_file_;
  return sheet_file_;
}

void HeadlessHost::output_failed(std::string_view output, const std::string& path, int error) {
  if (!output_error_.empty()) return;
  output_error_ = std::string(output) + (path.empty() ? "" : " " + path) +
                  ": " + (error != 0 ? std::strerror(error) : "could not be written");
}

void HeadlessHost::check_stream(std::ostream& stream, std::string_view option,
                                const std::string& path) {
  if (!stream) output_failed(option, path, errno);
}

std::optional<std::string> HeadlessHost::finish() {
  if (timeline_.is_open()) {
    timeline_.flush();
    check_stream(timeline_, "--timeline", options_.timeline);
    timeline_.close();
  }
  if (frame_log_.is_open()) {
    if (!frame_log_.finish()) output_failed("--frame-log", options_.frame_log, errno);
    frame_log_.close();
  }
  if (bar_) bar_->finish(last_time_);
  // Every sink is ended, so that no intermediate file is left behind; the first failure is told.
  std::optional<std::string> failure;
  if (!output_error_.empty()) failure = output_error_;
  if (track_) {
    auto error = track_->finish(pictures_);
    if (!failure) failure = error;
    if (video_ && !output_error_.empty()) {
      video_.reset();  // a run cut short makes no video
    } else if (video_ && pictures_ == 0) {
      video_.reset();
      if (!failure) failure = "no refresh fell inside the capture: no video " + options_.video;
    } else if (video_ && error) {
      video_.reset();  // without its audio the video is not made
    } else if (video_) {
      error = video_->finish(track_->path(), first_picture_, pictures_);
      if (!error) error = commit("--video", video_file_);
      if (!failure) failure = error;
    }
    temporary_track_.remove();
  }
  if (sheet_ && output_error_.empty()) {
    auto error = sheet_->write(sheet_file_.write_path(), options_.contact_sheet);
    if (!error) error = commit("--contact-sheet", sheet_file_);
    if (!failure) failure = error;
  }
  // What the run wrote takes the names, cut short or not: the timeline, the frame log and the
  // track say how far the run got.
  for (const auto& [option, file] : {std::pair{"--timeline", &timeline_file_},
                                     std::pair{"--frame-log", &frame_log_file_},
                                     std::pair{"--wav", &wav_file_}}) {
    if (!file->is_open()) continue;
    auto error = commit(option, *file);
    if (!failure) failure = error;
  }
  // A video or a contact sheet that was not made leaves nothing, and a file that was there stays.
  video_file_.discard();
  sheet_file_.discard();
  console_.flush();
  check_stream(console_, "standard output", {});
  if (!failure && !output_error_.empty()) failure = output_error_;
  return failure;
}

std::optional<std::string> HeadlessHost::commit(std::string_view option, OutputFile& file) {
  if (auto why = file.commit()) return std::string(option) + " " + file.path() + ": " + *why;
  return std::nullopt;
}

void HeadlessHost::press_esc_when_due(pc::Nanos now) {
  if (esc_at_ && !esc_down_ && now >= *esc_at_ && pc_ != nullptr) {
    pc_->push_scan_code(kEscScanCode);
    esc_down_ = true;
  }
}

void HeadlessHost::stop(int status, std::string message) {
  stopped_ = true;
  if (bar_) bar_->clear();
  stop_message_ = message;
  throw pc::HostStop{status, std::move(message)};
}

void HeadlessHost::on_time(pc::Nanos now) {
  last_time_ = now;
  // A breath every 256 clock steps (a fraction of a machine second) costs nothing measurable;
  // the breather itself decides whether the page is due its turn.
  constexpr std::uint32_t kStepsPerBreath = 256;
  if (breathe_ && ++steps_ % kStepsPerBreath == 0) breathe_();
  press_esc_when_due(now);
  ++step_;
  // Once only: the run unwinds from here and must not be stopped again on its way out.
  if (stopped_) return;
  if (replay_) replay_step(now);
  if (const int signal_number = host::SignalWatch::pending(); signal_number != 0) {
    stop(128 + signal_number, "halcyone-render: interrupted");
  }
  // The first write that failed, to a full disk or a closed pipe, ends the run at once.
  if (progress_ != nullptr) check_stream(*progress_, "standard error", {});
  if (!output_error_.empty()) stop(1, "halcyone-render: " + output_error_);
  if (now > time_limit_) {
    stop(1, "halcyone-render: machine time passed " + format_seconds(time_limit_) +
                " s (--max-seconds) and the run has not ended");
  }
  if (options_.to && now > *options_.to) {
    stop(0, "halcyone-render: stopped at " + format_seconds(*options_.to) + " s");
  }
}

void HeadlessHost::console_write(std::string_view bytes) {
  console_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  check_stream(console_, "standard output", {});
}

void HeadlessHost::replay(const recording::Machine& machine, bool after_seek) {
  replay_ = recording::Script(machine.inputs);
  leave_at_ = machine.left;
  left_ = false;
  stopped_ = false;
  step_ = 0;
  call_ = 0;
  shown_from_ = after_seek && machine.inputs.start ? *machine.inputs.start : 0;
  track_offset_ = 0;
  if (after_seek) ++seeks_;
  if (after_seek && pictures_ > 0) {
    // The new machine's first shown refresh is the first retrace from its target on; it takes the
    // slot after the last picture, and its sound lies where its pictures do.
    const std::int64_t first = pc::retrace_at_or_before(shown_from_ - 1) + 1;
    track_offset_ = pc::retrace_start(first_picture_ + pictures_) - pc::retrace_start(first);
  }
}

void HeadlessHost::replay_step(pc::Nanos now) {
  const auto mismatch = replay_->port_keys(step_, now, [this](std::uint8_t code) {
    if (pc_ != nullptr) pc_->push_scan_code(code);
  });
  if (mismatch) {
    stop(1, "halcyone-render: the recording does not match this program (" + *mismatch + ")");
  }
  if (leave_at_ && leave_at_->step == step_) {
    left_ = true;
    stop(0, {});
  }
  const auto& end = replay_->inputs().end;
  if (end && end->kind == recording::End::Kind::stop && !end->key_wait && end->step == step_) {
    stop(end->status, {});
  }
}

pc::Nanos HeadlessHost::key_arrival(pc::Nanos now) {
  if (!replay_) return now;
  return replay_->key_arrival(now);
}

bool HeadlessHost::open_audio(int rate) {
  if (!replay_) return true;
  return replay_->audio_answer(rate).value_or(true);
}

bool HeadlessHost::takes_sound() const {
  // Before a recording's start nothing was heard.
  if (replay_ && replay_->inputs().start && pc_ != nullptr &&
      pc_->now() < *replay_->inputs().start) {
    return false;
  }
  return track_ != nullptr;
}

bool HeadlessHost::readies_sound() const {
  // The last stretch before a recording's start, as the real-time host readied it.
  return track_ != nullptr && replay_ && replay_->inputs().start && pc_ != nullptr &&
         pc_->now() + pc::kSoundLeadIn >= *replay_->inputs().start;
}

pc::KeyPress HeadlessHost::wait_key() {
  if (replay_) {
    const auto& end = replay_->inputs().end;
    if (end && end->key_wait && *end->key_wait == replay_->keys_taken()) stop(end->status, {});
    const auto key = replay_->next_key();
    if (!key) stop(2, "halcyone-render: the program waits for a key and the recording has none left");
    return *key;
  }
  if (next_key_ >= options_.keys.size()) {
    stop(2, "halcyone-render: the program waits for a key and --keys has none left");
  }
  return key_for(options_.keys[next_key_++]);
}

bool HeadlessHost::in_window(pc::Nanos t) const {
  return (!options_.from || t >= *options_.from) && (!options_.to || t <= *options_.to);
}

// The audio track counts the pictures too: it starts at the first and lasts as long as they do.
bool HeadlessHost::takes_pictures() const {
  return bar_ || track_ || video_ || sheet_ || frame_log_.is_open() || !options_.png_dir.empty() ||
         !options_.raw_dir.empty();
}

void HeadlessHost::refresh(const pc::VgaSnapshot& frame) {
  if (bar_) {
    if (pc_ != nullptr) {
      bar_->music(pc_->music_position().order.load(std::memory_order_relaxed),
                  pc_->music_position().row.load(std::memory_order_relaxed));
    }
    bar_->update(frame.time);
  }
  if (frame.time < shown_from_ || !in_window(frame.time)) return;
  if (pictures_++ == 0) {
    first_picture_ = frame.frame;
    if (track_) track_->start(frame.time);
  }
  if (video_) video_->write(frame);
  if (sheet_ && call_ != 0) sheet_->refresh(frame);
  if (frame_log_.is_open()) {
    int order = 0, row = 0;
    if (pc_ != nullptr) {
      order = pc_->music_position().order.load(std::memory_order_relaxed);
      row = pc_->music_position().row.load(std::memory_order_relaxed);
    }
    if (!frame_log_.refresh(frame, call_, order, row)) {
      output_failed("--frame-log", options_.frame_log, errno);
    }
  }
  if (frame.mode == kGraphicsMode && frame.frame % options_.every == 0) write_pictures(frame);
}

void HeadlessHost::audio(std::span<const std::int16_t> samples, int rate) {
  if (track_ && pc_ != nullptr && !track_->add(pc_->now() + track_offset_, samples, rate)) {
    output_failed(options_.wav.empty() ? "--video" : "--wav",
                  options_.wav.empty() ? options_.video : options_.wav, errno);
  }
}

std::unique_ptr<VideoCapture> HeadlessHost::make_video() {
  if (options_.jobs <= 1) {
    return std::make_unique<VideoSink>(options_.video, options_.for_web, video_file_.write_path());
  }
  PieceJob job;
  job.run_args = options_.run_args;
  job.program_file = options_.program_file;
  job.container = video_container(options_.video).value_or(VideoContainer::mp4);
  job.path = options_.video;
  job.write_to = video_file_.write_path();
  job.stop_requested = [] { return host::SignalWatch::pending() != 0; };
  job.jobs = static_cast<std::size_t>(options_.jobs);
  job.web = options_.for_web;
  return std::make_unique<VideoInPieces>(std::move(job), options_.jobs * kPiecesPerJob, progress_);
}

void HeadlessHost::write_pictures(const pc::VgaSnapshot& frame) {
  if (!options_.png_dir.empty()) {
    const auto path = std::filesystem::path(options_.png_dir) / frame_name(frame.frame, seeks_, "png");
    if (!write_png_frame(path.string(), frame)) output_failed("--png", path.string(), errno);
  }
  if (!options_.raw_dir.empty()) {
    const auto path = std::filesystem::path(options_.raw_dir) / frame_name(frame.frame, seeks_, "idx");
    if (!write_raw_frame(path.string(), frame)) output_failed("--raw", path.string(), errno);
  }
}

void HeadlessHost::program_event(const pc::ProgramEvent& event) {
  using Kind = pc::ProgramEvent::Kind;
  const pc::Nanos now = pc_ != nullptr ? pc_->now() : 0;
  int order = 0, row = 0;
  if (pc_ != nullptr) {
    order = pc_->music_position().order.load(std::memory_order_relaxed);
    row = pc_->music_position().row.load(std::memory_order_relaxed);
  }
  if (event.kind == Kind::setup && bar_) bar_->music_end(event.music_end_rows);
  if (event.kind == Kind::enter) {
    call_ = event.call;
    if (event.credits && !replay_) {
      esc_at_ = now + options_.esc_after;
      press_esc_when_due(now);
      if (bar_) bar_->closing_started(now);
    }
    if (sheet_) sheet_->enter(event.call, event.entry, now);
    if (bar_) bar_->clear();
    if (progress_ != nullptr) {
      *progress_ << "halcyone-render: call " << event.call << ' ' << event.entry << " at "
                 << format_seconds(now) << " s\n";
    }
  } else if (event.kind == Kind::leave) {
    call_ = 0;
    if (sheet_) sheet_->leave();
  }
  if (!timeline_.is_open() || now < shown_from_) return;
  write_timeline(event, now, order, row);
  check_stream(timeline_, "--timeline", options_.timeline);
}

void HeadlessHost::write_timeline(const pc::ProgramEvent& event, pc::Nanos now, int order,
                                  int row) {
  using Kind = pc::ProgramEvent::Kind;
  switch (event.kind) {
    case Kind::setup:
      timeline_ << "{\"event\":\"setup\",\"music_on\":" << event.music_on
                << ",\"rate\":" << event.rate << ",\"memory_class\":" << event.memory_class
                << "}\n";
      break;
    case Kind::enter:
    case Kind::leave:
      timeline_ << "{\"event\":\"" << (event.kind == Kind::enter ? "enter" : "return")
                << "\",\"call\":" << event.call << ",\"entry\":\"" << event.entry
                << "\",\"stream\":" << event.stream << ",\"t\":" << format_seconds(now)
                << ",\"order\":" << order << ",\"row\":" << row;
      if (event.kind == Kind::leave) timeline_ << ",\"handover\":" << event.handover;
      timeline_ << "}\n";
      break;
    case Kind::exit:
      timeline_ << "{\"event\":\"exit\",\"t\":" << format_seconds(now)
                << ",\"status\":" << event.status << "}\n";
      break;
  }
}

int run_headless(const HeadlessOptions& options, const pc::Program& program, std::ostream& out,
                 std::ostream& err, std::function<void()> breathe) {
  const bool terminal = &err == &std::cerr && ::isatty(STDERR_FILENO) == 1;
  std::optional<recording::Recording> replay;
  pc::MachineProfile profile = options.profile;
  if (!options.replay.empty()) {
    std::ifstream in(options.replay, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) {
      err << "halcyone-render: --replay " << options.replay << ": " << std::strerror(errno) << '\n';
      return kUsageStatus;
    }
    auto parsed = recording::parse(text);
    if (!parsed.recording) {
      err << "halcyone-render: --replay " << options.replay << ": " << parsed.error << '\n';
      return kUsageStatus;
    }
    replay = std::move(parsed.recording);
    profile = replay->profile;
  }
  // The pieces' renderers find their refreshes by machine time, which every machine of a
  // recording with seeks back counts anew: such a video is made in one piece.
  HeadlessOptions run_options = options;
  if (replay && !replay->seeks.empty()) run_options.jobs = 1;
  HeadlessHost host(run_options, out, &err, terminal);
  host.set_breather(std::move(breathe));
  const std::vector<recording::Machine> replayed =
      replay ? recording::machines(*replay) : std::vector<recording::Machine>{};
  if (const auto error = host.open_sinks()) {
    err << "halcyone-render: " << *error << '\n';
    return kUsageStatus;
  }
  int status = 0;
  // One machine, or one for each stretch of a recording with seeks back.
  for (std::size_t i = 0; i < std::max<std::size_t>(replayed.size(), 1); ++i) {
    if (!replayed.empty()) host.replay(replayed[i], i > 0);
    pc::Pc pc(profile, host);
    host.attach(pc);
    status = program(pc);
    host.attach_none();
    if (!host.left_machine()) break;
  }
  if (!host.stop_message().empty()) err << host.stop_message() << '\n';
  if (const auto error = host.finish()) {
    // A failed output that stopped the run has been told.
    if ("halcyone-render: " + *error != host.stop_message()) err << "halcyone-render: " << *error << '\n';
    // A signal while the video's pieces were encoded ends the run as one during it would.
    if (status == 0) {
      const int signal_number = host::SignalWatch::pending();
      status = signal_number != 0 ? 128 + signal_number : 1;
    }
  }
  return status;
}

}  // namespace halcyone
