/*
 * Places chunks of sound on a timeline that starts at the first picture and writes them as a WAV
 * file. open() comes first and finish() last; in between, add() follows the stream of chunks, and
 * once start() has set t0 it writes what lies after it. The count of frames written ties these
 * together: a chunk beyond it is preceded by silence, and one that reaches back before it loses
 * its covered part. finish() trusts the number of pictures for the length and rewrites the header
 * last.
 */
#include "host/capture/audio_track.hpp"

#include <array>
#include <filesystem>
#include <vector>

namespace halcyone {

namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
// 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk header.
constexpr std::int64_t kHeaderBytes = 44;
constexpr std::int64_t kFrameBytes = 4;  // two 16-bit channels

// Division rounding toward minus infinity, for offsets that may lie before t0.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  // C++ division truncates toward zero: -7 / 2 gives -3 with a remainder, and the signs differ, so
  // the result is -4.
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// When the PC hands over the chunk that ends with frame `frames` of a stream opened at `start`.
pc::Nanos chunk_end(pc::Nanos start, std::int64_t frames, int rate) {
  // Rounded up to a whole nanosecond: one frame at 22000 Hz ends at 45455. Counting from the
  // stream's start keeps the rounding from adding up over chunks.
  return start + (frames * kNanosPerSecond + rate - 1) / rate;
}

// Lowest byte first, whatever the byte order of the machine: 22000 is 0x55F0 and becomes F0 55 00
// 00 in four bytes.
void put_le(std::array<char, kHeaderBytes>& header, std::size_t at, std::uint32_t value,
            int bytes) {
  for (int i = 0; i < bytes; ++i) header[at + i] = static_cast<char>(value >> (8 * i));
}

std::array<char, kHeaderBytes> wav_header(int rate, std::uint32_t data_bytes) {
  std::array<char, kHeaderBytes> h{};
  auto tag = [&h](std::size_t at, const char* four) {
    for (std::size_t i = 0; i < 4; ++i) h[at + i] = four[i];
  };
  tag(0, "RIFF");
  // The RIFF size leaves out its own tag and size field: 44 - 8 = 36, plus the samples.
  put_le(h, 4, 36 + data_bytes, 4);
  tag(8, "WAVE");
  tag(12, "fmt ");
  put_le(h, 16, 16, 4);  // size of the format chunk
  put_le(h, 20, 1, 2);   // PCM
  put_le(h, 22, 2, 2);   // channels
  put_le(h, 24, static_cast<std::uint32_t>(rate), 4);
  put_le(h, 28, static_cast<std::uint32_t>(rate) * kFrameBytes, 4);
  put_le(h, 32, kFrameBytes, 2);
  put_le(h, 34, 16, 2);  // bits per sample
  tag(36, "data");
  put_le(h, 40, data_bytes, 4);
  return h;
}

}  // namespace

// Multiplying before the single division rounds once for the whole track, not once a picture.
// Adding half the divisor rounds to nearest: 7 over 2 would be (14 + 2) / 4 = 4.
std::int64_t audio_frames_for(std::int64_t pictures, int rate) {
  const std::int64_t num = pictures * pc::kDotsPerFrame * rate;
  return (2 * num + pc::kDotClockHz) / (2 * pc::kDotClockHz);
}

// path_ is declared before told_as_ and so is set first; the default name copies the member, since
// the parameter has been moved from by then.
AudioTrack::AudioTrack(std::string path, std::string told_as)
    : path_(std::move(path)), told_as_(told_as.empty() ? path_ : std::move(told_as)) {}

std::optional<std::string> AudioTrack::open() {
  file_.open(path_, std::ios::binary | std::ios::trunc);
  if (!file_) return "cannot write the audio " + told_as_;
  // A placeholder that puts the samples at byte 44; the rate and length are not known yet.
  const auto header = wav_header(kSilentTrackRate, 0);
  file_.write(header.data(), header.size());
  return std::nullopt;
}

// The first call decides; later ones leave t0 as it is.
void AudioTrack::start(pc::Nanos t0) {
  if (!t0_) t0_ = t0;
}

// Goes out in blocks of 1024 frames: 3000 frames are 12000 bytes, written as 4096, 4096 and 3808.
void AudioTrack::write_silence(std::int64_t frames) {
  static constexpr std::array<char, 4096> kZeros{};
  for (std::int64_t bytes = frames * kFrameBytes; bytes > 0;) {
    const auto piece = std::min<std::int64_t>(bytes, kZeros.size());
    file_.write(kZeros.data(), piece);
    bytes -= piece;
  }
  written_ += frames;
}

bool AudioTrack::add(pc::Nanos now, std::span<const std::int16_t> samples, int rate) {
  if (file_.is_open() && !file_) return true;  // told once
  const auto frames = static_cast<std::int64_t>(samples.size() / 2);
  if (frames == 0 || rate <= 0) return true;
  // Chunks from before start() fix the rate too.
  if (rate_ == 0) rate_ = rate;
  if (rate != rate_) {
    if (error_.empty()) error_ = "the audio changed its rate from " + std::to_string(rate_) +
                                 " to " + std::to_string(rate) + " Hz";
    return true;
  }
  // A chunk continues the stream if it ends to the nanosecond where the frame count says. The
  // start below is rounded as in chunk_end(), so that the next chunk can match.
  if (!streaming_ || chunk_end(stream_start_, stream_frames_ + frames, rate) != now) {
    streaming_ = true;
    stream_start_ = now - (frames * kNanosPerSecond + rate - 1) / rate;
    stream_frames_ = 0;
  }
  // The position advances even when nothing is written, so that a stream opened before t0 is
  // placed correctly later.
  const std::int64_t first = stream_frames_;
  stream_frames_ += frames;
  if (!t0_ || !file_.is_open()) return true;

  // Track frame of stream frame j: j minus the stream frame nearest to t0.
  const std::int64_t lead =
      floor_div(2 * (*t0_ - stream_start_) * rate + kNanosPerSecond, 2 * kNanosPerSecond);
  // At 22000 Hz with t0 = 0, a stream opened at 15 ms has lead -330, so its first frame is track
  // frame 330. If 220 frames are written, 110 of silence come first.
  const std::int64_t at = first - lead;
  if (at + frames <= written_) return true;  // all of it before t0, or already covered
  if (at > written_) write_silence(at - written_);
  // Zero after silence was added, otherwise the frames to drop; the test above keeps it below
  // frames.
  const std::int64_t skip = written_ - at;
  std::vector<char> bytes;
  bytes.reserve(static_cast<std::size_t>((frames - skip) * kFrameBytes));
  for (std::size_t i = static_cast<std::size_t>(skip) * 2; i < samples.size(); ++i) {
    const auto v = static_cast<std::uint16_t>(samples[i]);
    bytes.push_back(static_cast<char>(v & 0xFF));
    bytes.push_back(static_cast<char>(v >> 8));
  }
  file_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  written_ += frames - skip;
  return static_cast<bool>(file_);
}

std::optional<std::string> AudioTrack::finish(std::int64_t pictures) {
  if (!file_.is_open()) return "the audio " + told_as_ + " was never opened";
  // Closing flushes the buffer, so a full disk may show only now. The state has to be tested after
  // it.
  file_.close();
  std::error_code error;
  if (!file_) {
    // Cut short (a full disk): the whole frames that reached the file, and a header that says so.
    const auto size = std::filesystem::file_size(path_, error);
    // Rounds down to whole frames: a file of 1051 bytes holds 1007 of sound, of which 1004 are
    // kept.
    const std::int64_t data =
        error || size < kHeaderBytes ? 0 : (static_cast<std::int64_t>(size) - kHeaderBytes) /
                                               kFrameBytes * kFrameBytes;
    std::filesystem::resize_file(path_, static_cast<std::uintmax_t>(kHeaderBytes + data), error);
    if (error || write_header(data)) std::filesystem::remove(path_, error);
    return "could not write the audio " + told_as_;
  }
  if (!error_.empty()) return error_;
  if (!std::filesystem::is_regular_file(path_, error)) return std::nullopt;  // a pipe or a device
  const std::int64_t data = audio_frames_for(pictures, rate()) * kFrameBytes;
  // The RIFF size field has 32 bits and must hold the data plus 36.
  if (data > 0xFFFF'FFFFLL - 36) return "the audio is too long for a WAV file";
  // Cut what lies beyond the last picture, or pad with silence up to it.
  std::filesystem::resize_file(path_, static_cast<std::uintmax_t>(kHeaderBytes + data), error);
  if (error) return "could not write the audio " + told_as_;
  return write_header(data);
}

std::optional<std::string> AudioTrack::write_header(std::int64_t data_bytes) {
  // Opening for both reading and writing keeps the samples, where output alone would empty the
  // file. It also fails if the file is gone, which the test after close() reports.
  std::fstream file(path_, std::ios::binary | std::ios::in | std::ios::out);
  const auto header = wav_header(rate(), static_cast<std::uint32_t>(data_bytes));
  file.write(header.data(), header.size());
  file.close();
  if (!file) return "could not write the audio " + told_as_;
  return std::nullopt;
}

}  // namespace halcyone
