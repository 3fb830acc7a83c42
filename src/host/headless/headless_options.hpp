#pragma once
// The command line of the headless renderer.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/capture/web_video.hpp"
#include "pc/costs.hpp"
#include "pc/profile.hpp"

namespace halcyone {

// Six pieces of a video at a time keep six encoders busy, the most that gains on a machine that
// others share; a fixed number, so that the same options always make the same file.
inline constexpr int kVideoJobs = 6;

struct HeadlessOptions {
  std::string keys;                      // what the BIOS key waits receive, in order
  pc::Nanos esc_after = 20'000'000'000;  // Esc this long after the fifteenth effect starts
  pc::MachineProfile profile;
  std::string timeline;  // file names; empty: no such sink
  std::string frame_log;
  std::string png_dir;
  std::string raw_dir;
  std::int64_t every = 1;         // every Nth refresh as a picture
  std::optional<pc::Nanos> from;  // refreshes before this reach no sink
  std::optional<pc::Nanos> to;    // nor those after it, and the run ends there
  std::string video;          // .mp4 (H.264) or .mkv (FFV1) through ffmpeg, with the audio
  std::string wav;            // the audio track alone
  std::string contact_sheet;  // one PNG: a thumbnail from the middle of every effect
  bool progress = false;      // a progress bar on the error stream even when it is no terminal
  // Machine time past which the run stops with status 1; by default twice the whole demo.
  std::optional<pc::Nanos> max_seconds;
  int jobs = kVideoJobs;      // a video's pieces encoded side by side; 1: one encoder
  // The options as given that shape the run itself (keys, Esc, the machine), for the renderers
  // of a video's pieces.
  std::vector<std::string> run_args;
  // A recording of a real-time run (halcyone.exe --record): its machine, keys and end take the
  // place of --keys, --esc-after and the machine's options.
  std::string replay;
  // The file the program opens in the current directory; each piece's renderer gets a link to it.
  std::string program_file;
  std::string program;  // --program: the program file to run in place of ./halcyone.exe
  WebVideo for_web = WebVideo::off;  // --for-web: an .mp4 at 60 Hz and 2160 lines for video sites
};

// The files named relative to the current directory (the outputs and the recording), made
// absolute, so that the run may go on in another.
void make_paths_absolute(HeadlessOptions& options);

// Effects 1 to 14 take about 368 machine seconds, with music or without; the credits then run
// until Esc.
inline constexpr pc::Nanos kSequenceBeforeCredits = 368'000'000'000;
// Twice the whole demo, unless the options say otherwise: a run that gets there does not end.
pc::Nanos machine_time_limit(const HeadlessOptions& options);

struct ParsedOptions {
  std::optional<HeadlessOptions> options;  // nothing on an error or a request for help
  std::string error;                       // why the command line was refused
  bool help = false;
  bool version = false;
};

// What becomes of an option in the arguments of a video's pieces (HeadlessOptions::run_args).
enum class RunArgument {
  own,            // the run's own: its outputs and its progress, or given to the pieces apart
  as_given,       // shapes the run: passed on as the command line gave it
  absolute_path,  // shapes the run: passed on with its file made absolute
};

// One option of the command line. Besides --help, -h and --version, the table of every option
// is all that parse_headless_options knows: a new option is one more row, and its row says
// whether it reaches the pieces.
struct HeadlessOption {
  std::string_view name;
  bool takes_value;
  RunArgument run;
  std::string_view refusal;  // after "NAME: invalid value 'VALUE'" when apply refuses the value
  // Sets the option in `options`; false when `value` is not one it takes.
  bool (*apply)(HeadlessOptions& options, std::string_view value);
};
std::span<const HeadlessOption> headless_option_table();

ParsedOptions parse_headless_options(std::span<const std::string_view> args);
std::string_view headless_usage();

// Machine seconds with up to nine decimals ("20", "1.5") as nanoseconds; nothing when malformed.
std::optional<pc::Nanos> parse_seconds(std::string_view text);
// Machine time as seconds with six decimals, truncated ("12.345678").
std::string format_seconds(pc::Nanos t);

// Exit status for a command line that cannot be run.
inline constexpr int kUsageStatus = 64;

}  // namespace halcyone
