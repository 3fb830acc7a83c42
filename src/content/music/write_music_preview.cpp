/*
 * Writes both composed modules to a directory, each as the raw module and as a WAVE file rendered
 * through libopenmpt. Each module is composed once, and the same bytes go to the .mod file and to
 * render_wave, so the two files match. A failure surfaces as an exception and leaves the files
 * written before it in place.
 */
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

#include <libopenmpt/libopenmpt.hpp>

#include "content/music/compose.hpp"
#include "music/module_source.hpp"

namespace halcyone::content {
namespace {

constexpr int kPreviewRate = 22'050;

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream in a failed state, so this test covers it too.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void put_tag(std::vector<std::uint8_t>& out, std::string_view tag) {
  for (const char c : tag) out.push_back(static_cast<std::uint8_t>(c));
}

void put_le(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  // Lowest byte first, as WAVE requires: 22,050 in four bytes is 22 56 00 00 in hex.
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// One pass through the module as the player mixes it, as a 16-bit stereo WAVE file.
std::vector<std::uint8_t> render_wave(const std::vector<std::uint8_t>& module) {
  openmpt::module m(module.data(), module.size());
  // Zero repeats makes the read loop below end; it stops when a read returns no frames.
  m.set_repeat_count(0);
  m.set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, halcyone::music::kInterpolationFilter);
  m.set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT,
                     halcyone::music::kStereoSeparationPercent);
  m.ctl_set_integer("dither", 0);
  std::vector<std::int16_t> pcm;
  std::vector<std::int16_t> chunk(2 * 4'096);
  while (const std::size_t frames = m.read_interleaved_stereo(kPreviewRate, 4'096, chunk.data())) {
    // The last read may fill only part of the chunk, so just the frames returned are copied, two
    // values each.
    pcm.insert(pcm.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(2 * frames));
  }
  const auto data_bytes = static_cast<std::uint32_t>(pcm.size() * 2);
  std::vector<std::uint8_t> wave;
  wave.reserve(44 + data_bytes);
  put_tag(wave, "RIFF");
  // The RIFF size leaves out its own tag and size field: 44 header bytes less 8 is 36.
  put_le(wave, 36 + data_bytes, 4);
  put_tag(wave, "WAVEfmt ");
  put_le(wave, 16, 4);
  put_le(wave, 1, 2);  // PCM
  put_le(wave, 2, 2);  // stereo
  put_le(wave, kPreviewRate, 4);
  // Bytes per second: 22,050 frames of two 16-bit values make 88,200.
  put_le(wave, kPreviewRate * 4, 4);
  put_le(wave, 4, 2);
  put_le(wave, 16, 2);
  put_tag(wave, "data");
  put_le(wave, data_bytes, 4);
  for (const auto s : pcm) put_le(wave, static_cast<std::uint16_t>(s), 2);
  return wave;
}

}  // namespace

void write_music_preview(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  const auto one = compose_module_1();
  const auto two = compose_module_2();
  write_bytes(dir / "module1.mod", one);
  write_bytes(dir / "module2.mod", two);
  write_bytes(dir / "module1.wav", render_wave(one));
  write_bytes(dir / "module2.wav", render_wave(two));
}

}  // namespace halcyone::content
