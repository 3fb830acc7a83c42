#include "host/headless/headless_options.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iterator>

#include "host/capture/frame_log.hpp"
#include "host/common/seconds.hpp"
#include "host/capture/video_sink.hpp"

namespace halcyone {

namespace {

constexpr std::uint32_t kMostLowKb = 620;  // what fits below video memory with DOS loaded

using host::parse_number;

}  // namespace

std::optional<pc::Nanos> parse_seconds(std::string_view text) { return host::parse_seconds(text); }

pc::Nanos machine_time_limit(const HeadlessOptions& options) {
  return options.max_seconds.value_or(2 * (kSequenceBeforeCredits + options.esc_after));
}

std::string format_seconds(pc::Nanos t) { return capture::format_seconds(t); }

void make_paths_absolute(HeadlessOptions& options) {
  for (std::string* path : {&options.timeline, &options.frame_log, &options.png_dir, &options.raw_dir,
                            &options.video, &options.wav, &options.contact_sheet, &options.replay}) {
    if (!path->empty()) *path = std::filesystem::absolute(*path).string();
  }
}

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

ParsedOptions parse_headless_options(std::span<const std::string_view> args) {
  ParsedOptions parsed;
  HeadlessOptions options;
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
    if (name == "--no-xms") {
      options.profile.xms_present = false;
      options.run_args.emplace_back(name);
      continue;
    }
    if (name == "--no-sound") {
      options.profile.sound_present = false;
      options.run_args.emplace_back(name);
      continue;
    }
    if (name == "--progress") {
      options.progress = true;
      continue;
    }
    if (name == "--for-web" || name == "--for-web=4:3" || name == "--for-web=16:9") {
      options.for_web = name == "--for-web=16:9" ? WebVideo::sixteen_nine : WebVideo::four_three;
      continue;
    }
    constexpr std::string_view kWithValue[] = {
        "--keys",      "--esc-after", "--low-kb", "--cpu",   "--display", "--xms-kb", "--timeline",
        "--frame-log", "--png",       "--raw",    "--every", "--from",    "--to",
        "--video",     "--wav",       "--contact-sheet", "--max-seconds", "--jobs", "--replay",
        "--program"};
    if (std::find(std::begin(kWithValue), std::end(kWithValue), name) == std::end(kWithValue)) {
      return refuse(std::string(name) + ": unknown option");
    }
    if (i + 1 >= args.size()) return refuse(std::string(name) + ": needs a value");
    const std::string_view value = args[++i];
    const std::string bad = std::string(name) + ": invalid value '" + std::string(value) + "'";
    constexpr std::string_view kShapeTheRun[] = {"--keys",   "--esc-after", "--low-kb",
                                                 "--cpu",    "--display",   "--xms-kb"};
    if (std::find(std::begin(kShapeTheRun), std::end(kShapeTheRun), name) !=
        std::end(kShapeTheRun)) {
      options.run_args.insert(options.run_args.end(), {std::string(name), std::string(value)});
    }
    if (name == "--keys") {
      options.keys = value;
    } else if (name == "--replay") {
      if (value.empty()) return refuse(bad);
      options.replay = value;
      // A video's pieces render in a directory of their own.
      std::error_code ec;
      const auto absolute = std::filesystem::absolute(std::string(value), ec);
      options.run_args.insert(options.run_args.end(),
                              {std::string(name), ec ? std::string(value) : absolute.string()});
    } else if (name == "--esc-after" || name == "--from" || name == "--to" ||
               name == "--max-seconds") {
      const auto t = parse_seconds(value);
      if (!t) return refuse(bad);
      if (name == "--esc-after")
        options.esc_after = *t;
      else if (name == "--from")
        options.from = t;
      else if (name == "--to")
        options.to = t;
      else
        options.max_seconds = t;
    } else if (name == "--low-kb") {
      const auto kb = parse_number<std::uint32_t>(value, 0, kMostLowKb);
      if (!kb) return refuse(bad);
      options.profile.low_memory_bytes = *kb * 1024;
    } else if (name == "--cpu") {
      if (value == "286")
        options.profile.cpu = pc::CpuClass::i286;
      else if (value == "386")
        options.profile.cpu = pc::CpuClass::i386;
      else if (value == "486")
        options.profile.cpu = pc::CpuClass::i486;
      else
        return refuse(bad);
    } else if (name == "--display") {
      if (value == "vga-colour")
        options.profile.display_code = 8;
      else if (value == "vga-mono")
        options.profile.display_code = 7;
      else if (value == "ega")
        options.profile.display_code = 4;
      else if (value == "none")
        options.profile.display_code = std::nullopt;
      else
        return refuse(bad);
    } else if (name == "--xms-kb") {
      const auto kb = parse_number<std::uint16_t>(value, 0, 0xFFFF);
      if (!kb) return refuse(bad);
      options.profile.xms_free_kb = *kb;
    } else if (name == "--timeline" || name == "--frame-log" || name == "--png" ||
               name == "--raw") {
      if (value.empty()) return refuse(bad);
      std::string& sink = name == "--timeline"    ? options.timeline
                          : name == "--frame-log" ? options.frame_log
                          : name == "--png"       ? options.png_dir
                                                  : options.raw_dir;
      sink = value;
    } else if (name == "--video") {
      if (!video_container(value)) return refuse(bad + ": the file must end in .mp4 or .mkv");
      options.video = value;
    } else if (name == "--wav" || name == "--contact-sheet" || name == "--program") {
      if (value.empty()) return refuse(bad);
      (name == "--wav" ? options.wav : name == "--program" ? options.program : options.contact_sheet) = value;
    } else if (name == "--jobs") {
      const auto jobs = parse_number<int>(value, 1, 64);
      if (!jobs) return refuse(bad);
      options.jobs = *jobs;
    } else if (name == "--every") {
      const auto every = parse_number<std::int64_t>(value, 1, 1'000'000'000);
      if (!every) return refuse(bad);
      options.every = *every;
    }
  }
  if (options.for_web != WebVideo::off && video_container(options.video) != VideoContainer::mp4) {
    return refuse("--for-web: needs --video FILE.mp4");
  }
  if (options.from && options.to && *options.from > *options.to) {
    return refuse("--from is later than --to");
  }
  parsed.options = std::move(options);
  return parsed;
}

}  // namespace halcyone
