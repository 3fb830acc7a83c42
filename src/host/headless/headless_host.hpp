#pragma once
// The virtual-time host: keys from a script, the console to a stream, and every refresh to the
// sinks the options ask for (a frame log, PNG and raw indexed pictures, a video with the music, the
// music alone, a contact sheet), with the program's milestones in a timeline. The run is
// deterministic: the same options give the same bytes.
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "host/capture/frame_log.hpp"
#include "host/common/recording.hpp"
#include "host/capture/audio_track.hpp"
#include "host/capture/contact_sheet.hpp"
#include "host/headless/headless_options.hpp"
#include "host/capture/output_files.hpp"
#include "host/headless/progress_bar.hpp"
#include "host/capture/video_capture.hpp"
#include "pc/pc.hpp"

namespace halcyone {

// The set-1 make code and the character of a key on a US layout (scan 0 for characters without
// a key of their own).
pc::KeyPress key_for(char c);

class HeadlessHost final : public pc::Host {
 public:
  // `console` receives the DOS string output byte for byte; `progress`, if any, a line a call,
  // and the progress bar when the options ask for it or `terminal` says the stream is one.
  HeadlessHost(const HeadlessOptions& options, std::ostream& console,
               std::ostream* progress = nullptr, bool terminal = false);
  ~HeadlessHost() override;

  // Opens the sinks; the reason when one cannot be opened.
  std::optional<std::string> open_sinks();
  void attach(pc::Pc& pc) { pc_ = &pc; }
  void attach_none() { pc_ = nullptr; }
  // Flushes the sinks; the reason when one could not be written.
  std::optional<std::string> finish();

  // Replays one machine of a real-time run: its keys at their machine times and clock steps, its
  // sound device's answers and its end (or the seek back that left it), in place of the options'
  // keys and Esc. A machine started by a seek shows nothing before its target: that stretch was
  // not seen.
  void replay(const recording::Machine& machine, bool after_seek);
  // Whether the run just ended left its machine for a seek back (the next machine follows).
  bool left_machine() const { return left_; }

  void on_time(pc::Nanos now) override;
  void console_write(std::string_view bytes) override;
  pc::KeyPress wait_key() override;
  pc::Nanos key_arrival(pc::Nanos now) override;
  bool takes_pictures() const override;
  void refresh(const pc::VgaSnapshot& frame) override;
  bool open_audio(int rate) override;
  bool takes_sound() const override;
  bool readies_sound() const override;
  void audio(std::span<const std::int16_t> samples, int rate) override;
  void program_event(const pc::ProgramEvent& event) override;

  // Called now and then as the clock moves, for a host whose thread must give the browser its turn.
  void set_breather(std::function<void()> breathe) { breathe_ = std::move(breathe); }

  int current_call() const { return call_; }
  // The message of the stop this host ended the run with; empty while it has not.
  const std::string& stop_message() const { return stop_message_; }
  // Refreshes that reached the capture's sinks so far.
  std::int64_t pictures() const { return pictures_; }

 private:
  [[noreturn]] void stop(int status, std::string message);
  void press_esc_when_due(pc::Nanos now);
  void replay_step(pc::Nanos now);
  bool in_window(pc::Nanos t) const;
  void write_pictures(const pc::VgaSnapshot& frame);
  void write_timeline(const pc::ProgramEvent& event, pc::Nanos now, int order, int row);
  OutputFile& output(std::string_view option);
  std::optional<std::string> commit(std::string_view option, OutputFile& file);
  // Records the first output that could not be written (`error` an errno value, 0 unknown);
  // the run stops at the next step of the clock.
  void output_failed(std::string_view output, const std::string& path, int error);
  void check_stream(std::ostream& stream, std::string_view option, const std::string& path);
  // The video the options ask for: encoded as the program runs (one encoder) or after it, in pieces.
  std::unique_ptr<VideoCapture> make_video();

  HeadlessOptions options_;
  std::ostream& console_;
  std::ostream* progress_;
  pc::Nanos time_limit_;
  pc::Pc* pc_ = nullptr;
  std::size_t next_key_ = 0;
  int call_ = 0;
  std::optional<pc::Nanos> esc_at_;
  bool esc_down_ = false;
  bool stopped_ = false;
  std::string stop_message_;
  OutputFile timeline_file_, frame_log_file_, wav_file_, video_file_, sheet_file_;
  std::ofstream timeline_;
  capture::FrameLog frame_log_;
  std::optional<recording::Script> replay_;
  std::optional<recording::Seek> leave_at_;
  bool left_ = false;
  pc::Nanos shown_from_ = 0;
  // What the machine that runs adds to its machine time on the capture's audio track: a machine a
  // seek back started counts from its own power-on, and its first shown refresh follows the last
  // picture of the stretch before it.
  pc::Nanos track_offset_ = 0;
  int seeks_ = 0;  // the seeks back replayed so far
  std::uint64_t step_ = 0;
  std::string output_error_;  // the first failed write of an output, told as one line
  // The capture: the pictures from the first refresh inside the window on, and the audio laid on
  // their timeline.
  std::int64_t pictures_ = 0;
  pc::Nanos last_time_ = 0;
  std::unique_ptr<AudioTrack> track_;
  SideFile temporary_track_;  // the track of a video without --wav, removed at the end
  std::unique_ptr<VideoCapture> video_;
  std::int64_t first_picture_ = 0;  // the refresh of the capture's first picture
  std::unique_ptr<ContactSheet> sheet_;
  std::unique_ptr<ProgressBar> bar_;
  std::function<void()> breathe_;
  std::uint32_t steps_ = 0;
};

// Runs `program` (which finds halcyone.exe in the current directory) on a machine made as the
// options say; returns its exit status. The program's console goes to `out`; the progress, the
// stop's message and the sinks' failures go to `err`. `breathe`, if given, is called now and then
// while the machine runs.
int run_headless(const HeadlessOptions& options, const pc::Program& program, std::ostream& out,
                 std::ostream& err, std::function<void()> breathe = {});

// A stop signal (host::SignalWatch, which the caller installs) ends the run at the next moment
// the machine clock moves, so the program unwinds and removes its temporary file; the exit status
// is then 128 + the signal's number.

}  // namespace halcyone
