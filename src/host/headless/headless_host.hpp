#pragma once
// The virtual-time host: keys from a script, the console to a stream, and every refresh to the
// sinks the options ask for (a frame log, PNG and raw indexed pictures), with the program's
// milestones in a timeline. The run is deterministic: the same options give the same bytes.
#include <cstdint>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "host/headless/headless_options.hpp"
#include "pc/pc.hpp"

namespace halcyone {

// The set-1 make code and the character of a key on a US layout (scan 0 for characters without
// a key of their own).
pc::KeyPress key_for(char c);

class HeadlessHost final : public pc::Host {
 public:
  // `console` receives the DOS string output byte for byte; `progress`, if any, a line a call.
  HeadlessHost(const HeadlessOptions& options, std::ostream& console,
               std::ostream* progress = nullptr);

  // Opens the sinks; the reason when one cannot be opened.
  std::optional<std::string> open_sinks();
  void attach(pc::Pc& pc) { pc_ = &pc; }
  void attach_none() { pc_ = nullptr; }
  // Flushes the sinks; the reason when one could not be written.
  std::optional<std::string> finish();

  void on_time(pc::Nanos now) override;
  void console_write(std::string_view bytes) override;
  pc::KeyPress wait_key() override;
  void refresh(const pc::VgaSnapshot& frame) override;
  void program_event(const pc::ProgramEvent& event) override;

  int current_call() const { return call_; }

 private:
  void press_esc_when_due(pc::Nanos now);
  bool in_window(pc::Nanos t) const;
  void write_pictures(const pc::VgaSnapshot& frame);

  HeadlessOptions options_;
  std::ostream& console_;
  std::ostream* progress_;
  pc::Pc* pc_ = nullptr;
  std::size_t next_key_ = 0;
  int call_ = 0;
  std::optional<pc::Nanos> esc_at_;
  bool esc_down_ = false;
  bool stopped_ = false;
  std::ofstream timeline_;
  std::ofstream frame_log_;
  std::string picture_error_;
};

// Runs the program from halcyone.exe in the current directory; returns its exit status.
int run_headless(const HeadlessOptions& options, std::ostream& out, std::ostream& err);

}  // namespace halcyone
