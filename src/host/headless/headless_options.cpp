/*
 * Turns a command line into a HeadlessOptions by walking the arguments once and looking each up in
 * a constant table. The row found says whether a value follows, checks and stores it through its
 * apply function, and decides whether the option also goes into run_args, the arguments for the
 * renderers of a video's pieces. Rules that involve two options are checked after the loop, so
 * they hold in whatever order the options came. The caller gets filled options, an error text, or
 * the help or version flag. The remaining functions work out the time limit, make paths absolute
 * and convert seconds.
 */
#include "host/headless/headless_options.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <type_traits>

#include "host/capture/frame_log.hpp"
#include "host/common/seconds.hpp"
#include "host/capture/video_sink.hpp"

namespace halcyone {

namespace {

constexpr std::uint32_t kMostLowKb = 620;  // what fits below video memory with DOS loaded

using host::parse_number;

}  // namespace

// The host:: qualifier is needed: a bare parse_seconds would find this function first and call
// itself without end.
std::optional<pc::Nanos> parse_seconds(std::string_view text) { return host::parse_seconds(text); }

// An explicit --max-seconds is taken as it stands; only the default is doubled. With the default
// Esc delay that is 2 * (368 + 20) = 776 machine seconds, and a longer --esc-after raises the
// limit with it.
pc::Nanos machine_time_limit(const HeadlessOptions& options) {
  return options.max_seconds.value_or(2 * (kSequenceBeforeCredits + options.esc_after));
}

std::string format_seconds(pc::Nanos t) { return capture::format_seconds(t); }

// Paths resolve against the directory that is current at the time of the call, so this has to run
// before the process moves to another one.
void make_paths_absolute(HeadlessOptions& options) {
  // The list holds pointers to the fields, so the loop rewrites them in place. A new output option
  // must be added here by hand, as nothing derives the list from the table.
  for (std::string* path : {&options.timeline, &options.frame_log, &options.png_dir, &options.raw_dir,
                            &options.video, &options.wav, &options.contact_sheet, &options.replay}) {
    // Empty means that the output was not asked for, and has to stay empty.
    if (!path->empty()) *path = std::filesystem::absolute(*path).string();
  }
}

// Written by hand and not tied to kOptions: a new row needs its line here too. The figures 620, 20
// and 6 repeat kMostLowKb and the defaults of esc_after and jobs, and change only if edited along
// with them.
std::string_view headless_usage() {
  return "usage: halcyone-render [options]\n"
         "Runs halcyone.exe from the current directory (or the installed one when there is\n"
         "none) on a simulated PC in virtual time.\n"
         "  --program FILE       the program file to run instead\n"
         "  --keys STRING        characters for the program's key waits, in order\n"
         "  --esc-after SECONDS  Esc this long after the last effect starts (default 20)\n"
         "  --low-kb N           free conventional memory in KB (0..620)\n"
         "  --cpu 286|386|486    processor\n"
         "  --display vga-colour|vga-mono|ega|none\n"
         "  --no-xms             no extended-memory driver\n"
         "  --xms-kb N           free extended memory in KB\n"
         "  --no-sound           no sound device\n"
         "  --timeline FILE      program milestones, one JSON object a line\n"
         "  --frame-log FILE     one line a refresh: time, call, music position, CRCs\n"
         "  --png DIR            refreshes in mode 13h as frame-NNNNNN.png\n"
         "  --raw DIR            refreshes in mode 13h as frame-NNNNNN.idx (pixels, then DAC)\n"
         "  --every N            only every Nth refresh as a picture (default 1)\n"
         "  --from S, --to S     refreshes from/to these machine seconds; --to ends the run\n"
         "  --video FILE         the refreshes and the music as a video through ffmpeg:\n"
         "                       FILE.mp4 is H.264, FILE.mkv lossless FFV1\n"
         "  --for-web[=16:9]     the .mp4 for video sites: 60 frames a second, 2880 x 2160\n"
         "                       (3840 x 2160 with black bars), H.264 high profile\n"
         "  --wav FILE           the music alone, in step with the video\n"
         "  --contact-sheet FILE a PNG with a thumbnail from the middle of every effect\n"
         "  --progress           a progress bar on standard error (default: on a terminal)\n"
         "  --replay FILE        the keys, machine and end of a recording (halcyone.exe --record)\n"
         "                       in place of --keys, --esc-after and the machine's options\n"
         "  --max-seconds S      stop with status 1 when machine time passes S\n"
         "                       (default: twice the whole demo)\n"
         "  --jobs N             encoders of the video side by side (default 6), each a piece\n"
         "  --version            the version, then nothing else\n"
         "The exit status is the program's; 2 when it waits for a key that --keys lacks.\n";
}

namespace {

// The appliers shared by several options, each for the field it sets.
template <auto kField>
bool set_text(HeadlessOptions& options, std::string_view value) {
  // An empty field means that the option was not given, so an empty value is refused instead of
  // silently switching the output off.
  if (value.empty()) return false;
  options.*kField = value;
  return true;
}

// For fields that are themselves optional, where no value means no limit. A malformed value leaves
// the field as it was.
template <auto kField>
bool set_seconds(HeadlessOptions& options, std::string_view value) {
  const auto t = parse_seconds(value);
  if (t) options.*kField = t;
  return t.has_value();
}

// The number type comes from the field, and both bounds are cast to it, so they must fit that
// type. For jobs, an int, this becomes parse_number<int>(value, 1, 64).
template <auto kField, std::int64_t kLeast, std::int64_t kMost>
bool set_number(HeadlessOptions& options, std::string_view value) {
  using Number = std::remove_reference_t<decltype(options.*kField)>;
  const auto n =
      parse_number<Number>(value, static_cast<Number>(kLeast), static_cast<Number>(kMost));
  if (n) options.*kField = *n;
  return n.has_value();
}

// The choice is a template argument because each spelling of --for-web is a row of its own that
// takes no value; the text after '=' is part of the row's name.
template <WebVideo kWeb>
bool set_web(HeadlessOptions& options, std::string_view) {
  options.for_web = kWeb;
  return true;
}

// Every option of the command line, in the order of --help. An option that shapes the run (the
// keys, Esc, the machine, a recording to replay) is passed on to the renderer of every piece of a
// video, so that each draws the same refreshes; the others are the run's own (its outputs and how
// it shows its progress) or the pieces are given them (--from, --to, --video, --jobs, --for-web).
constexpr HeadlessOption kOptions[] = {
    {"--program", true, RunArgument::own, {}, set_text<&HeadlessOptions::program>},
    {"--keys", true, RunArgument::as_given, {},
     [](HeadlessOptions& o, std::string_view v) {
       // Unlike set_text this takes an empty value too: an empty list of keys is a valid request.
       o.keys = v;
       return true;
     }},
    {"--esc-after", true, RunArgument::as_given, {},
     [](HeadlessOptions& o, std::string_view v) {
       // esc_after is a plain number with a default, not an optional, so set_seconds does not fit;
       // a refused value leaves the default in place.
       const auto t = parse_seconds(v);
       if (t) o.esc_after = *t;
       return t.has_value();
     }},
    {"--low-kb", true, RunArgument::as_given, {},
     [](HeadlessOptions& o, std::string_view v) {
       // The bound is checked in KB before the multiplication, so the product stays at or below
       // 620 * 1024 = 634880 bytes and cannot overflow.
       const auto kb = parse_number<std::uint32_t>(v, 0, kMostLowKb);
       if (kb) o.profile.low_memory_bytes = *kb * 1024;
       return kb.has_value();
     }},
    {"--cpu", true, RunArgument::as_given, {},
     [](HeadlessOptions& o, std::string_view v) {
       // Names match exactly, case included; with another name the profile keeps its processor and
       // the option is refused.
       if (v == "286")
         o.profile.cpu = pc::CpuClass::i286;
       else if (v == "386")
         o.profile.cpu = pc::CpuClass::i386;
       else if (v == "486")
         o.profile.cpu = pc::CpuClass::i486;
       else
         return false;
       return true;
     }},
    {"--display", true, RunArgument::as_given, {},
     [](HeadlessOptions& o, std::string_view v) {
       // The first three names store a code, while none empties the optional, so that the profile
       // holds no code at all.
       if (v == "vga-colour")
         o.profile.display_code = 8;
       else if (v == "vga-mono")
         o.profile.display_code = 7;
       else if (v == "ega")
         o.profile.display_code = 4;
       else if (v == "none")
         o.profile.display_code = std::nullopt;
       else
         return false;
       return true;
     }},
    {"--no-xms", false, RunArgument::as_given, {},
     [](HeadlessOptions& o, std::string_view) {
       o.profile.xms_present = false;
       return true;
     }},
    {"--xms-kb", true, RunArgument::as_given, {},
     [](HeadlessOptions& o, std::string_view v) {
       // The upper bound is the largest value the 16-bit type can hold.
       const auto kb = parse_number<std::uint16_t>(v, 0, 0xFFFF);
       if (kb) o.profile.xms_free_kb = *kb;
       return kb.has_value();
     }},
    {"--no-sound", false, RunArgument::as_given, {},
     [](HeadlessOptions& o, std::string_view) {
       o.profile.sound_present = false;
       return true;
     }},
    {"--timeline", true, RunArgument::own, {}, set_text<&HeadlessOptions::timeline>},
    {"--frame-log", true, RunArgument::own, {}, set_text<&HeadlessOptions::frame_log>},
    {"--png", true, RunArgument::own, {}, set_text<&HeadlessOptions::png_dir>},
    {"--raw", true, RunArgument::own, {}, set_text<&HeadlessOptions::raw_dir>},
    {"--every", true, RunArgument::own, {}, set_number<&HeadlessOptions::every, 1, 1'000'000'000>},
    {"--from", true, RunArgument::own, {}, set_seconds<&HeadlessOptions::from>},
    {"--to", true, RunArgument::own, {}, set_seconds<&HeadlessOptions::to>},
    {"--video", true, RunArgument::own, ": the file must end in .mp4 or .mkv",
     [](HeadlessOptions& o, std::string_view v) {
       // The ending is checked while parsing, so a wrong one is refused before the run begins. The
       // row's refusal text completes the message: "--video: invalid value 'a.avi': the file must
       // end in .mp4 or .mkv".
       if (!video_container(v)) return false;
       o.video = v;
       return true;
     }},
    {"--for-web", false, RunArgument::own, {}, set_web<WebVideo::four_three>},
    {"--for-web=4:3", false, RunArgument::own, {}, set_web<WebVideo::four_three>},
    {"--for-web=16:9", false, RunArgument::own, {}, set_web<WebVideo::sixteen_nine>},
    {"--wav", true, RunArgument::own, {}, set_text<&HeadlessOptions::wav>},
    {"--contact-sheet", true, RunArgument::own, {}, set_text<&HeadlessOptions::contact_sheet>},
    {"--progress", false, RunArgument::own, {},
     [](HeadlessOptions& o, std::string_view) {
       o.progress = true;
       return true;
     }},
    // A video's pieces render in a directory of their own: they get the recording's absolute path.
    {"--replay", true, RunArgument::absolute_path, {}, set_text<&HeadlessOptions::replay>},
    {"--max-seconds", true, RunArgument::own, {}, set_seconds<&HeadlessOptions::max_seconds>},
    {"--jobs", true, RunArgument::own, {}, set_number<&HeadlessOptions::jobs, 1, 64>},
};

}  // namespace

// The span views a constant array with static storage, so it stays valid for the whole program.
std::span<const HeadlessOption> headless_option_table() { return kOptions; }

// Stops at the first argument that settles the result: --help before an unknown option gives help,
// after it the error. A repeated option overwrites its field, so the last one counts; run_args
// keeps both in order, and parsing them again ends with the same value. Values are copied into
// strings, so args need not outlive the call.
ParsedOptions parse_headless_options(std::span<const std::string_view> args) {
  ParsedOptions parsed;
  HeadlessOptions options;
  // Returns a copy of parsed with its options still empty, so values stored before the error never
  // reach the caller.
  auto refuse = [&parsed](std::string message) {
    parsed.error = std::move(message);
    return parsed;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view name = args[i];
    if (name == "--help" || name == "-h") {
      parsed.help = true;
      return parsed;
    }
    if (name == "--version") {
      parsed.version = true;
      return parsed;
    }
    // The whole argument must equal a row's name: there are no abbreviations, and "--cpu=386" is
    // an unknown option.
    const auto option = std::find_if(std::begin(kOptions), std::end(kOptions),
                                     [name](const HeadlessOption& o) { return o.name == name; });
    if (option == std::end(kOptions)) return refuse(std::string(name) + ": unknown option");
    std::string_view value;
    if (option->takes_value) {
      if (i + 1 >= args.size()) return refuse(std::string(name) + ": needs a value");
      // The next argument is taken whatever it looks like: in "--keys --help" the keys are
      // "--help" and no help is shown. The increment keeps the loop from reading the value as an
      // option.
      value = args[++i];
    }
    // Runs before the switch below, so run_args only ever receives values that were accepted.
    if (!option->apply(options, value)) {
      return refuse(std::string(name) + ": invalid value '" + std::string(value) + "'" +
                    std::string(option->refusal));
    }
    switch (option->run) {
      case RunArgument::own:
        break;
      case RunArgument::as_given:
        options.run_args.emplace_back(name);
        // A flag adds its name alone; an extra empty string would be parsed as an unknown option.
        // "--cpu 386 --no-xms" adds three entries: --cpu, 386 and --no-xms.
        if (option->takes_value) options.run_args.emplace_back(value);
        break;
      case RunArgument::absolute_path: {
        std::error_code ec;
        // This overload reports failure through ec instead of throwing, and the path then goes on
        // as it was typed. Only the copy in run_args becomes absolute here; options.replay keeps
        // the given form until make_paths_absolute.
        const auto absolute = std::filesystem::absolute(std::string(value), ec);
        options.run_args.insert(options.run_args.end(),
                                {std::string(name), ec ? std::string(value) : absolute.string()});
        break;
      }
    }
  }
  // Has to wait for the end of the loop, since --video may come after --for-web.
  if (options.for_web != WebVideo::off && video_container(options.video) != VideoContainer::mp4) {
    return refuse("--for-web: needs --video FILE.mp4");
  }
  // Equal times pass: "--from 5 --to 5" is accepted.
  if (options.from && options.to && *options.from > *options.to) {
    return refuse("--from is later than --to");
  }
  parsed.options = std::move(options);
  return parsed;
}

}  // namespace halcyone
