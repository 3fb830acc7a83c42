/*
 * Checks the windowless host from its command line up to whole runs of the program. Smaller tests
 * drive a host by hand: they open its sinks, attach a machine where its clock or music position
 * matters, feed it events, times or refreshes, call finish() and then read the files. A stop
 * travels as a HostStop exception carrying a status and a message. The RunHeadless tests go
 * through run_headless() instead, which does all of this around the real program and turns a stop
 * into its return value. Tests that write files make a ScratchDirectory first and use relative
 * paths.
 */
#include "host/headless/headless_host.hpp"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "startup/program_fixture.hpp"
#include "startup/run_demo.hpp"

namespace halcyone {
namespace {

using Kind = pc::ProgramEvent::Kind;

// Binary mode keeps the bytes as written, which the raw pictures need. A file that cannot be
// opened reads as an empty string.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A line end at the end of the text adds no empty last line, so the size is the exact number of
// lines written.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Taking a vector lets the tests pass a braced list of arguments, an empty one included.
ParsedOptions parse(std::vector<std::string_view> args) { return parse_headless_options(args); }

TEST(HeadlessOptions, ParsesEveryOption) {
  const auto parsed =
      parse({"--keys",     "14",        "--esc-after", "2.5",      "--low-kb", "490",  "--cpu",
             "286",        "--display", "none",        "--no-xms", "--xms-kb", "999",  "--no-sound",
             "--timeline", "t.jsonl",   "--frame-log", "f.tsv",    "--png",    "p",    "--raw",
             "r",          "--every",   "7",           "--from",   "1",        "--to", "3.25",
             "--max-seconds", "90"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  const HeadlessOptions& o = *parsed.options;
  EXPECT_EQ(o.keys, "14");
  // Times are kept as whole nanoseconds, so 2.5 s becomes 2,500,000,000, and low memory is kept in
  // bytes while extended memory stays in kilobytes.
  EXPECT_EQ(o.esc_after, 2'500'000'000);
  EXPECT_EQ(o.profile.low_memory_bytes, 490u * 1024);
  EXPECT_EQ(o.profile.cpu, pc::CpuClass::i286);
  EXPECT_EQ(o.profile.display_code, std::nullopt);
  EXPECT_FALSE(o.profile.xms_present);
  EXPECT_EQ(o.profile.xms_free_kb, 999);
  EXPECT_FALSE(o.profile.sound_present);
  EXPECT_EQ(o.timeline, "t.jsonl");
  EXPECT_EQ(o.frame_log, "f.tsv");
  EXPECT_EQ(o.png_dir, "p");
  EXPECT_EQ(o.raw_dir, "r");
  EXPECT_EQ(o.every, 7);
  EXPECT_EQ(o.from, 1'000'000'000);
  EXPECT_EQ(o.to, 3'250'000'000);
  EXPECT_EQ(machine_time_limit(o), 90'000'000'000);

  const auto defaults = parse({});
  ASSERT_TRUE(defaults.options);
  EXPECT_EQ(defaults.options->esc_after, 20'000'000'000);
  EXPECT_EQ(defaults.options->every, 1);
  // Twice the whole demo, and longer when Esc comes later.
  EXPECT_EQ(machine_time_limit(*defaults.options), 776'000'000'000);
  // Esc comes 80 s later than the default 20 s, and the limit grows by twice that: 776 + 160 = 936
  // s.
  EXPECT_EQ(machine_time_limit(*parse({"--esc-after", "100"}).options), 936'000'000'000);
  EXPECT_EQ(parse({"--display", "vga-mono"}).options->profile.display_code, 7);
  EXPECT_EQ(parse({"--display", "ega"}).options->profile.display_code, 4);
  EXPECT_TRUE(parse({"--help"}).help);
}

TEST(HeadlessOptions, RefusesBadCommandLines) {
  // Besides unknown names and values, these cover a missing value, numbers out of range (65,536 is
  // one more than 16 bits hold), a dot with no digits after it, a window that ends before it
  // starts, and an empty path.
  const std::vector<std::vector<std::string_view>> bad = {
      {"--bogus"},
      {"--keys"},
      {"--cpu", "8086"},
      {"--display", "cga"},
      {"--low-kb", "621"},
      {"--low-kb", "-1"},
      {"--xms-kb", "65536"},
      {"--every", "0"},
      {"--esc-after", "x"},
      {"--to", "1."},
      {"--from", "3", "--to", "2"},
      {"--timeline", ""},
      {"--max-seconds", "-1"},
  };
  for (const auto& args : bad) {
    const auto parsed = parse(args);
    EXPECT_FALSE(parsed.options) << args[0];
    EXPECT_FALSE(parsed.error.empty()) << args[0];
  }
}

// Text becomes nanoseconds without passing through floating point rounding: a tenth decimal is
// refused, not rounded away, and a digit is needed before the dot. Printing cuts to microseconds,
// so 12,345,678,999 ns shows as 12.345678 and not as 12.345679.
TEST(HeadlessOptions, SecondsAreExactDecimals) {
  EXPECT_EQ(parse_seconds("20"), 20'000'000'000);
  EXPECT_EQ(parse_seconds("0.000000001"), 1);
  EXPECT_EQ(parse_seconds("1.5"), 1'500'000'000);
  EXPECT_EQ(parse_seconds(".5"), std::nullopt);
  EXPECT_EQ(parse_seconds("1.0000000001"), std::nullopt);
  EXPECT_EQ(format_seconds(0), "0.000000");
  EXPECT_EQ(format_seconds(12'345'678'999), "12.345678");
}

// The scan code names the key and the ASCII code the character, so 'A' has the code of its key,
// 30, and keeps its capital. The digit row starts at 2 for '1' and puts '0' after '9', at 11.
TEST(HeadlessHost, KeysCarryTheirSetOneScanCodes) {
  const std::pair<char, int> cases[] = {{'1', 2},  {'9', 10}, {'0', 11}, {' ', 57},
                                        {'q', 16}, {'A', 30}, {'\r', 28}};
  for (const auto& [c, scan] : cases) {
    EXPECT_EQ(key_for(c).scan, scan) << c;
    EXPECT_EQ(key_for(c).ascii, static_cast<std::uint8_t>(c)) << c;
  }
}

TEST(HeadlessHost, TheScriptRunsOutWithStatus2) {
  HeadlessOptions options;
  // Two characters answer two waits. The third wait has nothing left to return and must throw,
  // since no one is there to press a key and the run would hang.
  options.keys = "2 ";
  std::ostringstream console;
  HeadlessHost host(options, console);
  EXPECT_EQ(host.wait_key().ascii, '2');
  EXPECT_EQ(host.wait_key().scan, 57);
  try {
    host.wait_key();
    FAIL() << "no stop";
  } catch (const pc::HostStop& stop) {
    EXPECT_EQ(stop.status, 2);
    EXPECT_FALSE(stop.message.empty());
  }
}

TEST(HeadlessHost, EscGoesDownAfterTheClosingEffectStartsAndToStopsOnce) {
  HeadlessOptions options;
  options.esc_after = 3'000;
  options.to = 10'000;
  std::ostringstream console;
  HeadlessHost host(options, console);
  pc::Pc pc(options.profile, host);
  host.attach(pc);
  pc::ProgramEvent enter;
  enter.kind = Kind::enter;
  enter.call = 15;
  enter.credits = true;
  // The host takes the time of an event from the attached machine, so the clock is moved before
  // the event is sent. Esc is then due at 1,000 + 3,000 = 4,000 ns.
  pc.idle_until(1'000);
  host.program_event(enter);
  host.on_time(3'999);
  EXPECT_EQ(pc.in8(pc::kKeyboardDataPort), 0);
  host.on_time(4'000);
  // 1 is the scan code of Esc as the key goes down.
  EXPECT_EQ(pc.in8(pc::kKeyboardDataPort), 1);
  host.on_time(10'000);  // --to itself is still inside the run
  EXPECT_THROW(host.on_time(10'001), pc::HostStop);
  // The stop is thrown once only, so the program can unwind while machine time still moves on.
  EXPECT_NO_THROW(host.on_time(10'002));
}

// A run that never ends (a module or data that the effects wait on in vain) stops by itself.
TEST(HeadlessHost, MachineTimePastTheLimitStopsTheRunWithStatus1) {
  HeadlessOptions options;
  // The limit is held in nanoseconds, like the times given to on_time(), and the limit itself
  // still belongs to the run.
  options.max_seconds = 5'000;
  std::ostringstream console;
  HeadlessHost host(options, console);
  EXPECT_NO_THROW(host.on_time(5'000));
  try {
    host.on_time(5'001);
    FAIL() << "no stop";
  } catch (const pc::HostStop& stop) {
    EXPECT_EQ(stop.status, 1);
    // The message names the option that set the limit, and holds no line end because it is printed
    // as part of one line.
    EXPECT_NE(stop.message.find("--max-seconds"), std::string::npos) << stop.message;
    EXPECT_EQ(stop.message.find('\n'), std::string::npos);
  }
  EXPECT_NO_THROW(host.on_time(5'002));  // the run unwinds without another stop
}

TEST(HeadlessHost, TimelineLines) {
  testing::ScratchDirectory directory;
  HeadlessOptions options;
  options.timeline = "timeline.jsonl";
  std::ostringstream console;
  HeadlessHost host(options, console);
  // open_sinks() and finish() return an error that tests false when all went well, hence
  // ASSERT_FALSE for success.
  ASSERT_FALSE(host.open_sinks());
  pc::Pc pc(options.profile, host);
  host.attach(pc);
  // The enter and return lines take order and row from the machine's music position when the event
  // arrives, not from the event itself.
  pc.music_position().order = 51;
  pc.music_position().row = 59;
  pc::ProgramEvent e;
  e.kind = Kind::setup;
  e.music_on = 1, e.rate = 18'000, e.memory_class = 2;
  host.program_event(e);
  pc.idle_until(1'234'567'890);
  // Clearing the event keeps the setup values out of the next one. The leave event below is not
  // cleared, because it needs the same call and entry as its enter.
  e = {};
  e.kind = Kind::enter, e.call = 14, e.entry = "run_closing_lens_animation", e.stream = 1'507'441;
  host.program_event(e);
  e.kind = Kind::leave, e.stream = 2'719'647, e.handover = 3;
  host.program_event(e);
  e = {};
  e.kind = Kind::exit, e.status = 1;
  host.program_event(e);
  ASSERT_FALSE(host.finish());
  // A leave event is written as "return", and the setup line has no time. 1,234,567,890 ns is cut
  // to 1.234567.
  EXPECT_EQ(read_text("timeline.jsonl"),
            "{\"event\":\"setup\",\"music_on\":1,\"rate\":18000,\"memory_class\":2}\n"
            "{\"event\":\"enter\",\"call\":14,\"entry\":\"run_closing_lens_animation\","
            "\"stream\":1507441,\"t\":1.234567,\"order\":51,\"row\":59}\n"
            "{\"event\":\"return\",\"call\":14,\"entry\":\"run_closing_lens_animation\","
            "\"stream\":2719647,\"t\":1.234567,\"order\":51,\"row\":59,\"handover\":3}\n"
            "{\"event\":\"exit\",\"t\":1.234567,\"status\":1}\n");
}

// Pixels are shifted by the frame number, so neighbouring frames differ and a picture or checksum
// of the wrong one is noticed. The colours are the same in all frames and stay within 0 to 63, the
// six bits of a VGA DAC entry.
pc::VgaSnapshot snapshot(std::uint8_t mode, std::int64_t frame, pc::Nanos time) {
  pc::VgaSnapshot s;
  s.mode = mode;
  s.frame = frame;
  s.time = time;
  for (std::size_t i = 0; i < s.pixels.size(); ++i)
    s.pixels[i] = static_cast<std::uint8_t>(i + frame);
  for (std::size_t i = 0; i < s.dac.size(); ++i) s.dac[i] = static_cast<std::uint8_t>((i * 5) & 63);
  return s;
}

// This gives zlib's CRC-32 as eight lower-case hex digits with leading zeros, the form used in the
// frame log.
std::string crc_of(std::span<const std::uint8_t> bytes) {
  char text[16];
  std::snprintf(
      text, sizeof text, "%08lx",
      static_cast<unsigned long>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size()))));
  return text;
}

TEST(HeadlessHost, RefreshesReachTheSinksInsideTheWindow) {
  testing::ScratchDirectory directory;
  HeadlessOptions options;
  options.frame_log = "frames.tsv";
  options.png_dir = "png";
  options.raw_dir = "raw";
  options.every = 2;
  options.from = 100;
  options.to = 600;
  std::ostringstream console;
  HeadlessHost host(options, console);
  ASSERT_FALSE(host.open_sinks());
  // The window of 100 to 600 ns leaves out the first and last snapshots. The four between them
  // reach the log whatever their mode or number, which with the header makes five lines.
  const pc::VgaSnapshot frames[] = {snapshot(0x13, 0, 50),  snapshot(0x03, 1, 150),
                                    snapshot(0x03, 2, 250), snapshot(0x13, 3, 350),
                                    snapshot(0x13, 4, 450), snapshot(0x13, 6, 700)};
  for (const auto& f : frames) host.refresh(f);
  ASSERT_FALSE(host.finish());

  const auto log = lines_of(read_text("frames.tsv"));
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0], "frame\tt\tcall\torder\trow\tscreen_crc\tdac_crc");
  const std::string dac = crc_of(frames[0].dac);
  // 150 ns prints as 0.000000, and call, order and row are 0 because no machine is attached and no
  // event was sent.
  EXPECT_EQ(log[1], "1\t0.000000\t0\t0\t0\t" + crc_of(frames[1].pixels) + "\t" + dac);
  EXPECT_EQ(log[4], "4\t0.000000\t0\t0\t0\t" + crc_of(frames[4].pixels) + "\t" + dac);

  // Pictures: mode 13h only, every second frame, inside the window: frame 4 alone.
  std::vector<std::string> written;
  for (const auto& dir : {"png", "raw"}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      written.push_back(entry.path().string());
    }
  }
  // A directory is listed in no fixed order, so the names are sorted before they are compared.
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"png/frame-000004.png", "raw/frame-000004.idx"}));

  const std::string raw = read_text("raw/frame-000004.idx");
  // A raw picture is the pixel indices followed directly by the DAC bytes, with no header.
  std::vector<std::uint8_t> expected(frames[4].pixels.begin(), frames[4].pixels.end());
  expected.insert(expected.end(), frames[4].dac.begin(), frames[4].dac.end());
  EXPECT_EQ(std::vector<std::uint8_t>(raw.begin(), raw.end()), expected);

  png_image image{};
  // libpng's simplified API needs the version set, and the rest of the structure zero, before the
  // read begins.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, "png/frame-000004.png"));
  EXPECT_EQ(image.width, 320u);
  EXPECT_EQ(image.height, 200u);
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  for (const std::size_t pixel : {std::size_t{0}, std::size_t{12'345}, std::size_t{63'999}}) {
    for (std::size_t c = 0; c < 3; ++c) {
      const std::uint8_t v = frames[4].dac[std::size_t{frames[4].pixels[pixel]} * 3 + c];
      // Six bits widen to eight by repeating the top two at the bottom, so 0 stays 0 and 63
      // becomes 255. For pixel 12,345 the index is (12,345 + 4) mod 256 = 61, its red is (183 x 5)
      // & 63 = 19, and the PNG holds 76 | 1 = 77.
      EXPECT_EQ(rgb[pixel * 3 + c], (v << 2) | (v >> 4));
    }
  }
}

TEST(RunHeadless, RunsTheProgramFileOfTheWorkingDirectory) {
  testing::ScratchDirectory directory;
  testing::write_file("halcyone.exe", testing::original_program_file());
  HeadlessOptions options;
  options.keys = "2 ";
  options.to = 1'000'000'000;
  options.timeline = "timeline.jsonl";
  options.frame_log = "frames.tsv";
  options.raw_dir = "raw";
  options.every = 35;
  std::ostringstream out, err;
  const auto program = [](pc::Pc& pc) { return run_program(pc); };
  // Reaching the end of the window is a normal end with status 0, unlike running out of keys or
  // machine time.
  EXPECT_EQ(run_headless(options, program, out, err), 0);
  EXPECT_TRUE(out.str().starts_with("\r\n* HALCYONE DEMO SETUP V1.00"));
  EXPECT_TRUE(out.str().ends_with("Presss any key to continue..."));
  // The stop is the host's to tell, on its error stream; the console has only the program's text.
  EXPECT_NE(err.str().find("halcyone-render: stopped at 1.000000 s\n"), std::string::npos)
      << err.str();

  const auto timeline = lines_of(read_text("timeline.jsonl"));
  // There is no return line: the run stops inside the first call, so exit follows enter directly.
  ASSERT_EQ(timeline.size(), 3u);
  EXPECT_EQ(timeline[0], "{\"event\":\"setup\",\"music_on\":0,\"rate\":22000,\"memory_class\":4}");
  EXPECT_EQ(timeline[1],
            "{\"event\":\"enter\",\"call\":1,\"entry\":\"run_opening_animation\",\"stream\":267992,"
            "\"t\":0.000000,\"order\":0,\"row\":0}");
  EXPECT_TRUE(timeline[2].starts_with("{\"event\":\"exit\",\"t\":1.0")) << timeline[2];
  EXPECT_TRUE(timeline[2].ends_with(",\"status\":0}"));

  // Refresh n starts its retrace at n x 14.268 ms + 13.09 ms: 70 of them by one second.
  const auto log = lines_of(read_text("frames.tsv"));
  // The last refresh inside the window is 69, at 69 x 14.268 + 13.09 = 997.6 ms. Counting from 0
  // that makes 70, plus the header.
  ASSERT_EQ(log.size(), 1u + 70);
  std::istringstream line(log[36]);
  std::string frame, t, call, order, row, screen, dac;
  line >> frame >> t >> call >> order >> row >> screen >> dac;
  EXPECT_EQ(frame, "35");
  EXPECT_EQ(call, "1");
  const std::string raw = read_text("raw/frame-000035.idx");
  // 320 x 200 = 64,000 pixels and 256 x 3 = 768 DAC bytes. The two checksums in the log must match
  // these two parts of the raw file of the same refresh.
  ASSERT_EQ(raw.size(), 64'768u);
  EXPECT_EQ(screen, crc_of({reinterpret_cast<const std::uint8_t*>(raw.data()), 64'000}));
  EXPECT_EQ(dac, crc_of({reinterpret_cast<const std::uint8_t*>(raw.data()) + 64'000, 768}));
  // With every = 35, refreshes 0 and 35 are written and refresh 1 is not.
  EXPECT_TRUE(std::filesystem::exists("raw/frame-000000.idx"));
  EXPECT_FALSE(std::filesystem::exists("raw/frame-000001.idx"));
  EXPECT_FALSE(std::filesystem::exists("halcyone.tmp"));
}

TEST(RunHeadless, ABreatherIsCalledNowAndThenAndChangesNothing) {
  testing::ScratchDirectory directory;
  testing::write_file("halcyone.exe", testing::original_program_file());
  HeadlessOptions options;
  options.keys = "2 ";
  options.to = 2'000'000'000;
  std::ostringstream out, err;
  const auto program = [](pc::Pc& pc) { return run_program(pc); };
  options.frame_log = "plain.tsv";
  ASSERT_EQ(run_headless(options, program, out, err), 0);
  int breaths = 0;
  options.frame_log = "breathing.tsv";
  // The second run differs only in the callback and the log's name, so equal logs show that
  // calling it leaves times, pictures and music position alone.
  ASSERT_EQ(run_headless(options, program, out, err, [&breaths] { ++breaths; }), 0);
  EXPECT_GT(breaths, 0);
  EXPECT_EQ(read_text("breathing.tsv"), read_text("plain.tsv"));
}

// Every output is checked before the run: one that cannot be written stops the renderer at once
// with the usage status, naming the option and the path, and nothing of the run happens.
TEST(RunHeadless, AnOutputThatCannotBeWrittenIsRefusedBeforeTheRun) {
  testing::ScratchDirectory directory;
  testing::write_file("halcyone.exe", testing::original_program_file());
  // A plain file and a directory serve as obstacles: one stands where a directory is needed, the
  // other where a file is to be written.
  testing::write_file("a-file", {'x'});
  std::filesystem::create_directory("a-directory");
  struct Case {
    const char* option;
    std::string path;
  };
  const Case cases[] = {
      {"--timeline", "missing/t.jsonl"},      {"--frame-log", "a-directory"},
      {"--png", "a-file/frames"},             {"--raw", "a-file"},
      {"--wav", "missing/music.wav"},         {"--video", "missing/video.mkv"},
      {"--video", "a-directory.mkv/x.mp4"},   {"--contact-sheet", "missing/sheet.png"},
      {"--contact-sheet", "a-directory"},
  };
  // Entries are counted at all depths, so a side file or a new directory left by the check would
  // show as well.
  const auto before = std::distance(std::filesystem::recursive_directory_iterator("."),
                                    std::filesystem::recursive_directory_iterator{});
  const auto program = [](pc::Pc& pc) { return run_program(pc); };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.path);
    const std::string_view args[] = {"--keys", "2 ", c.option, c.path};
    const auto parsed = parse_headless_options(args);
    ASSERT_TRUE(parsed.options) << parsed.error;
    std::ostringstream out, err;
    EXPECT_EQ(run_headless(*parsed.options, program, out, err), kUsageStatus);
    const std::string said = err.str();
    // The error is a single line that begins with the program's name, the option and the path
    // exactly as given.
    EXPECT_TRUE(said.starts_with("halcyone-render: " + std::string(c.option) + " " + c.path + ": "))
        << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    // The program prints its setup banner early, so an empty console shows that it was not
    // started.
    EXPECT_EQ(out.str(), "") << "the run started";
    EXPECT_EQ(std::distance(std::filesystem::recursive_directory_iterator("."),
                            std::filesystem::recursive_directory_iterator{}),
              before);
  }
}

// A capture's side files are the run's own: files of the user's with the names such files once
// had keep their bytes, and nothing of the run's is left behind, whether the video is made or not.
TEST(RunHeadless, AVideosSideFilesNeverTouchTheUsersFiles) {
  testing::ScratchDirectory directory;
  testing::write_file("halcyone.exe", testing::original_program_file());
  const std::vector<std::uint8_t> mine = {'m', 'i', 'n', 'e'};
  // The names are taken before the run, so a side file written under one of them would replace
  // these bytes.
  for (const char* name : {"v.mkv.audio.wav", "v.mkv.pictures.mkv", "empty.mkv.audio.wav",
                           "empty.mkv.pictures.mkv"}) {
    testing::write_file(name, mine);
  }
  auto listing = [] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(".")) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto before = listing();

  const auto program = [](pc::Pc& pc) { return run_program(pc); };
  HeadlessOptions options;
  options.keys = "2 ";
  options.to = 300'000'000;
  options.video = "v.mkv";
  options.jobs = 1;  // the encoder that runs beside this process, with its side files
  std::ostringstream out, err;
  ASSERT_EQ(run_headless(options, program, out, err), 0) << err.str();
  EXPECT_GT(std::filesystem::file_size("v.mkv"), 0u);

  // No refresh in the window: no video, and the error names it, not a file of its own.
  options.video = "empty.mkv";
  // The first retrace comes at 13.09 ms, so a window of 1,000 to 2,000 ns holds no refresh.
  options.from = 1'000;
  options.to = 2'000;
  std::ostringstream out2, err2;
  EXPECT_EQ(run_headless(options, program, out2, err2), 1);
  EXPECT_NE(err2.str().find("empty.mkv"), std::string::npos) << err2.str();
  // A dot straight after the name would mean that the message shows a side file, such as
  // empty.mkv.audio.wav.
  EXPECT_EQ(err2.str().find("empty.mkv."), std::string::npos) << err2.str();

  auto after = listing();
  // Only the finished video may be new. empty.mkv is not taken out of the list, so a file left by
  // the failed capture would make the lists differ.
  after.erase(std::remove(after.begin(), after.end(), "v.mkv"), after.end());
  EXPECT_EQ(after, before);
  for (const char* name : {"v.mkv.audio.wav", "v.mkv.pictures.mkv", "empty.mkv.audio.wav",
                           "empty.mkv.pictures.mkv"}) {
    EXPECT_EQ(read_text(name), "mine") << name;
  }
}

}  // namespace
}  // namespace halcyone
