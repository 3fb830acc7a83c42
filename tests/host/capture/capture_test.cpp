// The capture's sinks as the headless host drives them: the audio track laid on the pictures'
// timeline, the contact sheet, the video encoder's failures and the options that name them.
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/capture/audio_track.hpp"
#include "host/capture/contact_sheet.hpp"
#include "host/capture/video_sink.hpp"
#include "host/headless/headless_host.hpp"
#include "startup/program_fixture.hpp"

namespace halcyone {
namespace {

ParsedOptions parse(std::vector<std::string_view> args) { return parse_headless_options(args); }

TEST(CaptureOptions, NamesTheSinksAndRefusesOtherContainers) {
  // The upper-case extension shows that the container is recognised whatever the case of its
  // letters.
  const auto parsed = parse({"--video", "demo.MP4", "--wav", "demo.wav", "--contact-sheet",
                             "sheet.png", "--progress"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_EQ(parsed.options->video, "demo.MP4");
  EXPECT_EQ(parsed.options->wav, "demo.wav");
  EXPECT_EQ(parsed.options->contact_sheet, "sheet.png");
  EXPECT_TRUE(parsed.options->progress);
  EXPECT_FALSE(parse({}).options->progress);
  EXPECT_EQ(video_container("a/b.mkv"), VideoContainer::mkv);
  EXPECT_EQ(video_container("b.mp4"), VideoContainer::mp4);
  // Refused are an unknown container, a name that is nothing but an extension, an option without
  // its value, and empty file names.
  for (const auto& bad : std::vector<std::vector<std::string_view>>{
           {"--video", "demo.avi"}, {"--video", ".mp4"}, {"--video"}, {"--wav", ""},
           {"--contact-sheet", ""}}) {
    EXPECT_FALSE(parse(bad).options) << bad[0] << ' ' << (bad.size() > 1 ? bad[1] : "");
  }
}

// Frame n of the output is n on both channels, so that a track shows which frame went where.
class CountingSource final : public pc::AudioSource {
 public:
  void render(std::span<std::int16_t> out) override {
    // Samples are interleaved, left then right, so one frame takes two entries. The mask keeps the
    // value within 0 to 32767, and the unmasked count runs on across streams, which lets the test
    // tell one stream's frames from another's.
    for (std::size_t i = 0; i < out.size(); i += 2) {
      out[i] = out[i + 1] = static_cast<std::int16_t>(frames & 0x7FFF);
      ++frames;
    }
  }
  std::int64_t frames = 0;
};

struct Wav {
  int rate = 0;
  std::vector<std::int16_t> left;
};

// Reads a WAV file with the plain 44-byte header. A file that is too short or laid out otherwise
// gives rate 0 and no samples, which the callers' checks then catch.
Wav read_wav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  Wav wav;
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(36, 4, "data") != 0)
    return wav;
  // Assembles n bytes, lowest first: F0 55 00 00 gives 0x55F0, or 22,000. The cast to unsigned
  // matters because a negative char would be sign-extended and overwrite the higher bytes.
  auto le = [&bytes](std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    return v;
  };
  wav.rate = static_cast<int>(le(24, 4));
  const std::uint32_t data = le(40, 4);
  // The RIFF size leaves out its own first 8 bytes, hence 36 plus the data rather than 44.
  EXPECT_EQ(le(4, 4), 36 + data);
  EXPECT_EQ(bytes.size(), 44 + data);
  for (std::size_t at = 44; at + 4 <= bytes.size(); at += 4) {
    wav.left.push_back(static_cast<std::int16_t>(le(at, 2)));
    // Both channels must agree, so keeping only the left one loses nothing.
    EXPECT_EQ(le(at, 2), le(at + 2, 2));
  }
  return wav;
}

// Counts up from refresh 0 to the first whose retrace starts at t or later.
std::int64_t first_refresh_from(pc::Nanos t) {
  std::int64_t n = 0;
  while (pc::retrace_start(n) < t) ++n;
  return n;
}

TEST(AudioTrack, FrameKIsTheSoundAtTheFirstPicturePlusKOverTheRate) {
  struct Stream {
    pc::Nanos opens, closes;  // when the player opens and closes the output
  };
  struct Case {
    const char* name;
    std::vector<Stream> streams;
    pc::Nanos from, to;  // the capture window
  };
  const Case cases[] = {
      {"audio from before the first picture to after the last", {{1'000'000, 600'000'000}}, 0,
       500'000'000},
      {"audio from after the first picture", {{50'000'000, 500'000'000}}, 0, 500'000'000},
      {"a window in the middle", {{0, 1'500'000'000}}, 1'000'500'000, 1'400'000'000},
      {"audio ends before the last picture", {{0, 250'000'000}}, 0, 500'000'000},
      {"the output reopened", {{0, 200'000'000}, {321'000'000, 700'000'000}}, 0, 500'000'000},
  };
  constexpr int kRate = 22'000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchDirectory directory;
    HeadlessOptions options;
    options.wav = "track.wav";
    options.from = c.from;
    options.to = c.to;
    std::ostringstream console;
    HeadlessHost host(options, console);
    // The sinks return an error when something goes wrong, so false here means success.
    ASSERT_FALSE(host.open_sinks());
    CountingSource source;
    std::vector<std::int64_t> first_frame;  // of each stream, in the source's count
    {
      // The machine lives only in this block. Afterwards the host is detached with attach_none,
      // and only then does finish complete the track.
      pc::Pc pc(options.profile, host);
      host.attach(pc);
      // Past --to the host stops the run once; the machine may still go on, out of the window.
      auto run_to = [&pc](pc::Nanos t) {
        try {
          pc.idle_until(t);
        } catch (const pc::HostStop&) {
          pc.idle_until(t);
        }
      };
      for (const Stream& stream : c.streams) {
        run_to(stream.opens);
        // Nothing is rendered while the output is closed, so the count at each opening is also the
        // count at the end of the stream before it.
        first_frame.push_back(source.frames);
        ASSERT_TRUE(pc.open_audio(kRate, &source));
        run_to(stream.closes);
        pc.close_audio();
      }
      // A closing entry, so that the last stream's length can also be taken as the difference of
      // two neighbours.
      first_frame.push_back(source.frames);
      // Audio may end before the window does; the machine has to go on to the window's end for the
      // remaining pictures to be counted.
      run_to(c.to);
    }
    host.attach_none();
    ASSERT_FALSE(host.finish());

    const std::int64_t first = first_refresh_from(c.from);
    // The window includes a retrace that starts exactly at its end, hence the + 1.
    const std::int64_t pictures = first_refresh_from(c.to + 1) - first;
    ASSERT_EQ(host.pictures(), pictures);
    const Wav wav = read_wav("track.wav");
    EXPECT_EQ(wav.rate, kRate);
    ASSERT_EQ(static_cast<std::int64_t>(wav.left.size()), audio_frames_for(pictures, kRate));
    // Each stream's frame nearest to the first picture's retrace lands on the track's frame 0.
    std::vector<std::int16_t> expected(wav.left.size(), 0);
    for (std::size_t i = 0; i < c.streams.size(); ++i) {
      const double lead =
          static_cast<double>(pc::retrace_start(first) - c.streams[i].opens) * kRate / 1e9;
      // Rounds to the nearest frame, also below zero: a lead of -1099.7 becomes -1100, where a
      // cast alone would give -1099. A stream opened 1 ms before the first picture has a lead of
      // 22, so the track starts with its frame 22. One opened 50 ms after it has -1100, so the
      // track starts with 1100 silent frames.
      const auto lead_frames = static_cast<std::int64_t>(std::floor(lead + 0.5));
      const std::int64_t length = first_frame[i + 1] - first_frame[i];
      for (std::size_t k = 0; k < expected.size(); ++k) {
        const std::int64_t j = static_cast<std::int64_t>(k) + lead_frames;
        // Positions before the stream's first frame or after its last keep the zero they were
        // filled with, so gaps between streams are expected as silence.
        if (j >= 0 && j < length) expected[k] = static_cast<std::int16_t>((first_frame[i] + j) & 0x7FFF);
      }
    }
    for (std::size_t k = 0; k < expected.size(); ++k) {
      if (wav.left[k] != expected[k]) {
        ADD_FAILURE() << "frame " << k << " is " << wav.left[k] << ", not " << expected[k];
        // One shift would make nearly every later frame differ, so only the first mismatch is
        // reported.
        break;
      }
    }
  }
}

TEST(AudioTrack, ARunWithoutMusicGetsSilenceAsLongAsItsPictures) {
  testing::ScratchDirectory directory;
  AudioTrack track("silent.wav");
  ASSERT_FALSE(track.open());
  track.start(13'090'000);
  ASSERT_FALSE(track.finish(70));
  const Wav wav = read_wav("silent.wav");
  EXPECT_EQ(wav.rate, kSilentTrackRate);
  // 70 refreshes of 359,200 dots at 25.175 MHz last 0.998768 s: 21,972.9 frames at 22 kHz.
  EXPECT_EQ(wav.left.size(), 21'973u);
  EXPECT_EQ(std::count(wav.left.begin(), wav.left.end(), 0), 21'973);

  AudioTrack changing("changing.wav");
  ASSERT_FALSE(changing.open());
  changing.start(0);
  // 132 samples are 66 stereo frames, which last 3 ms at 22 kHz, the same as the step between the
  // two times. The second chunk then arrives at another rate, which one track cannot hold, and the
  // error comes out of finish.
  const std::vector<std::int16_t> chunk(132, 1);
  changing.add(3'000'000, chunk, 22'000);
  changing.add(6'000'000, chunk, 11'000);
  EXPECT_TRUE(changing.finish(10));
}

// Frame `index` of a call shows one colour: DAC entry 0 spells the index in 6-bit pieces.
pc::VgaSnapshot numbered_frame(std::int64_t index, std::uint8_t mode = 0x13) {
  // Index 509, for example, is stored as 61, 7 and 0, since 7 * 64 + 61 = 509. Three pieces of 6
  // bits are enough for indices below 262,144.
  pc::VgaSnapshot s;
  s.mode = mode;
  s.frame = index;
  s.time = pc::retrace_start(index);
  s.dac[0] = static_cast<std::uint8_t>(index & 63);
  s.dac[1] = static_cast<std::uint8_t>((index >> 6) & 63);
  s.dac[2] = static_cast<std::uint8_t>((index >> 12) & 63);
  return s;
}

TEST(ContactSheet, OneThumbnailPerCallThatShowedAPictureFromItsMiddle) {
  testing::ScratchDirectory directory;
  ContactSheet sheet;
  struct Call {
    int call;
    const char* entry;
    std::int64_t first, count;
  };
  // Counts below, at and far beyond what the sheet holds of a call at a time.
  const Call calls[] = {{1, "run_opening_animation", 0, 10},
                        {2, "run_lens_animation", 10, 1'000},
                        {3, "run_spinning_tiles", 1'010, ContactSheet::kHeld + 1}};
  for (const Call& c : calls) {
    sheet.enter(c.call, c.entry, pc::refresh_start(c.first));
    for (std::int64_t i = 0; i < c.count; ++i) sheet.refresh(numbered_frame(c.first + i));
    sheet.leave();
    // Calls without a picture in mode 13h leave no thumbnail.
    sheet.enter(c.call + 10, "run_square_tunnel", 0);
    sheet.refresh(numbered_frame(0, 0x03));
  }
  sheet.leave();
  EXPECT_EQ(sheet.thumbnails(), 3u);
  ASSERT_FALSE(sheet.write("sheet.png"));

  png_image image{};
  // libpng's simplified reader needs the version set before it begins. The format is chosen
  // between the two read calls, and the buffer size depends on it, so this order must stay.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, "sheet.png"));
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  constexpr int kCellWidth = ContactSheet::kThumbWidth + ContactSheet::kMargin;
  // Three thumbnails share a single row, with a margin before the first and after each one.
  ASSERT_EQ(image.width, static_cast<png_uint_32>(ContactSheet::kMargin + 3 * kCellWidth));
  ASSERT_EQ(image.height, static_cast<png_uint_32>(ContactSheet::kMargin + ContactSheet::kLabelHeight +
                                                   ContactSheet::kThumbHeight + ContactSheet::kMargin));
  auto pixel = [&](int x, int y, int c) { return rgb[(std::size_t(y) * image.width + x) * 3 + c]; };
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(calls[i].entry);
    const int x = ContactSheet::kMargin + i * kCellWidth;
    const int y = ContactSheet::kMargin;
    // The thumbnail's colour names the refresh it was taken from.
    const int tx = x + ContactSheet::kThumbWidth / 2, ty = y + ContactSheet::kLabelHeight + 96;
    // The shift by 2 takes the 8-bit channels back to 6-bit DAC values, and the rest reverses the
    // packing of numbered_frame.
    const std::int64_t shown =
        (pixel(tx, ty, 0) >> 2) | (pixel(tx, ty, 1) >> 2) << 6 | (pixel(tx, ty, 2) >> 2) << 12;
    const double middle = calls[i].first + (calls[i].count - 1) / 2.0;
    // The second call covers refreshes 10 to 1009, with its middle at 509.5. The sheet holds a
    // limited number of frames, so the allowed distance grows with the call's length over kHeld;
    // the extra 0.5 covers an even count, whose middle falls between two refreshes.
    EXPECT_LE(std::abs(static_cast<double>(shown) - middle),
              static_cast<double>(calls[i].count) / ContactSheet::kHeld + 0.5)
        << "shows refresh " << shown;
    // Its label: some lit pixels on each of the two lines.
    int lit[2] = {0, 0};
    for (int line = 0; line < 2; ++line) {
      for (int dy = 0; dy < 8; ++dy) {
        for (int dx = 0; dx < ContactSheet::kThumbWidth; ++dx) {
          lit[line] += pixel(x + dx, y + line * 10 + dy, 0) == 0xFF;
        }
      }
    }
    EXPECT_GT(lit[0], 0);
    EXPECT_GT(lit[1], 0);
  }
  png_image_free(&image);

  // The label drops the run_ prefix, turns underscores into spaces and puts the call's number in
  // front. The start time is cut to milliseconds, not rounded: 338.29679 s shows as 338.296.
  EXPECT_EQ(contact_label(14, "run_closing_lens_animation"), "14 CLOSING LENS ANIMATION");
  EXPECT_EQ(contact_start_label(338'296'790'000), "START 338.296 S");
  ContactSheet empty;
  // With no thumbnails to lay out, write has to report an error.
  EXPECT_TRUE(empty.write("empty.png"));
}

TEST(VideoSink, AnEncoderThatCannotRunOrWriteIsReported) {
  testing::ScratchDirectory directory;
  {
    // The old value is copied into a string because setenv may invalidate the pointer from getenv.
    // PATH is put back before the assertions, since a failing ASSERT leaves the test at once and
    // later tests would inherit the changed value.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", directory.path().c_str(), 1);
    VideoSink sink("none.mp4");
    const auto error = sink.open();
    ::setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("ffmpeg"), std::string::npos) << *error;
  }
  {
    // Nowhere to put its pictures: refused at once, naming the video.
    const std::string path = (directory.path() / "missing" / "video.mkv").string();
    VideoSink sink(path);
    const auto error = sink.open();
    ASSERT_TRUE(error);
    EXPECT_NE(error->find(path), std::string::npos) << *error;
  }
  VideoSink sink("video.mkv");
  // From here on ffmpeg must be installed, as open reports its absence.
  ASSERT_FALSE(sink.open());
  for (int i = 0; i < 3; ++i) sink.write(numbered_frame(i));
  // The sound file does not exist, so the encoder starts but fails. The pictures written so far
  // must be removed even then.
  const auto error = sink.finish("no.wav");
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("ffmpeg could not"), std::string::npos) << *error;
  EXPECT_FALSE(std::filesystem::exists(sink.pictures_path()));

  // A window that no refresh falls in makes no video, and says so.
  HeadlessOptions options;
  options.video = "empty.mp4";
  // The window opens at 5 s, long after refresh 1, so the one frame handed over is outside it.
  options.from = 5'000'000'000;
  std::ostringstream console;
  HeadlessHost host(options, console);
  ASSERT_FALSE(host.open_sinks());
  host.refresh(numbered_frame(1));
  EXPECT_TRUE(host.finish());
  EXPECT_FALSE(std::filesystem::exists("empty.mp4"));
  // Nothing but the video's own side files could be there, and they are gone.
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("empty.mp4")) << entry.path();
  }
}

}  // namespace
}  // namespace halcyone
