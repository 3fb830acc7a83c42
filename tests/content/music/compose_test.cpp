/*
 * Tests the two composed modules from three sides: their raw bytes, their sound through
 * libopenmpt, and the preview files written from them. Each module is composed once, on first use,
 * and the tests share that copy. read_layout parses the bytes without the writer's help, so a
 * mistake in the writer cannot hide itself, while the rendering helpers use the player's own
 * settings so that levels and pitches match what it plays. The sizes, order numbers and timings
 * are exact properties of the present compositions and move with them.
 */
#include "content/music/compose.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include <libopenmpt/libopenmpt.hpp>

#include "content/music/instruments.hpp"
#include "content/music/mod_writer.hpp"
#include "music/module_source.hpp"

namespace halcyone::content {
namespace {

constexpr int kRate = 22'050;
// 65,536 / 1,193,182 s is one tick of the PC timer at its slowest, about 18.2 a second. Two ticks
// make a row of roughly 0.11 s, and 64 rows make an order.
constexpr double kOrderSeconds = 64 * 2 * 65'536 / 1'193'182.0;  // the music-off clock: 7.0302 s

const std::vector<std::uint8_t>& module_1() {
  // The local static composes on the first call and keeps the bytes until the program ends, so
  // references and iterators into them stay valid across tests.
  static const auto bytes = compose_module_1();
  return bytes;
}
const std::vector<std::uint8_t>& module_2() {
  static const auto bytes = compose_module_2();
  return bytes;
}

// The file's own description of itself, read independently of the writer.
struct SampleHeader {
  std::size_t offset, length, loop_start, loop_length;
  int volume;
};
struct Layout {
  int song_length = 0, restart = 0, patterns = 0;
  std::vector<int> orders;
  std::vector<SampleHeader> samples;
  std::size_t structure_end = 0;  // header + patterns + declared sample data
};

int be16(const std::vector<std::uint8_t>& b, std::size_t at) { return (b[at] << 8) | b[at + 1]; }

// Fixed offsets of a 31-sample module: a 20-byte title, 31 headers of 30 bytes, the song length at
// 950, the restart byte at 951, 128 order entries from 952, a tag at 1,080 and patterns of 1,024
// bytes from 1,084. The input must be at least that long, as nothing here checks bounds.
Layout read_layout(const std::vector<std::uint8_t>& b) {
  Layout l;
  l.song_length = b[950];
  l.restart = b[951];
  for (int i = 0; i < 128; ++i) l.orders.push_back(b[952 + static_cast<std::size_t>(i)]);
  // The format stores no pattern count. The highest number in the whole table gives it, so a stray
  // entry past the song length would push every sample offset too far.
  l.patterns = *std::max_element(l.orders.begin(), l.orders.end()) + 1;
  std::size_t offset = 1'084 + static_cast<std::size_t>(l.patterns) * 1'024;
  for (int s = 0; s < 31; ++s) {
    const std::size_t h = 20 + static_cast<std::size_t>(s) * 30;
    // Lengths and loop points are stored in two-byte words, hence the doubling. Sample data lies
    // in slot order with no gaps, so each offset is the sum of the lengths before it.
    SampleHeader sh{offset, 2u * be16(b, h + 22), 2u * be16(b, h + 26), 2u * be16(b, h + 28),
                    b[h + 25]};
    offset += sh.length;
    l.samples.push_back(sh);
  }
  l.structure_end = offset;
  return l;
}

struct Expectation {
  const char* name;
  // A function pointer rather than the bytes, so that building kModules composes nothing during
  // static initialisation.
  const std::vector<std::uint8_t>& (*bytes)();
  std::size_t size;
  int orders, patterns;
  std::size_t tail;  // bytes after the declared structure
};
const Expectation kModules[] = {{"module 1", module_1, 267'992, 52, 44, 0},
                                {"module 2", module_2, 173'535, 40, 39, 9}};

TEST(ComposeModules, StructureOfAFourChannelModule) {
  for (const auto& m : kModules) {
    SCOPED_TRACE(m.name);
    const auto& b = m.bytes();
    ASSERT_EQ(b.size(), m.size);
    EXPECT_EQ(std::string(b.begin() + 1'080, b.begin() + 1'084), "M.K.");
    const Layout l = read_layout(b);
    EXPECT_EQ(l.song_length, m.orders);
    EXPECT_EQ(l.restart, 127);
    EXPECT_EQ(l.patterns, m.patterns);
    // For module 2, 1,084 + 39 x 1,024 = 41,020 bytes come before the samples. Word-sized samples
    // keep the structure even, so the odd total of 173,535 needs the 9-byte tail.
    EXPECT_EQ(l.structure_end + m.tail, b.size());
    std::set<int> played(l.orders.begin(), l.orders.begin() + m.orders);
    EXPECT_EQ(played.size(), static_cast<std::size_t>(m.patterns)) << "every pattern is played";

    std::set<int> used_samples;
    std::set<int> effects;
    for (int p = 0; p < l.patterns; ++p) {
      for (int cell = 0; cell < 256; ++cell) {
        const std::size_t at = 1'084 + static_cast<std::size_t>(p) * 1'024 + static_cast<std::size_t>(cell) * 4;
        // A cell splits its sample number over two bytes. 11 AC 1C 30 in hex reads as period 0x1AC
        // = 428, sample 0x10 | 0x1 = 17, effect 0xC and parameter 0x30.
        const int period = ((b[at] & 0x0F) << 8) | b[at + 1];
        const int sample = (b[at] & 0xF0) | (b[at + 2] >> 4);
        const int effect = b[at + 2] & 0x0F;
        if (period != 0) {
          EXPECT_NE(music::period_note(static_cast<std::uint16_t>(period)), -1) << period;
        }
        if (sample != 0) used_samples.insert(sample);
        // Effect 0 with a parameter is an arpeggio, while 0 with 0 is no effect at all, so the
        // parameter has to be looked at too.
        if (effect != 0 || b[at + 3] != 0) effects.insert(effect);
      }
    }
    // Commands every ProTracker-compatible player agrees on; never a position jump, and in
    // module 1 no pattern break either, since each order must last its full 64 rows.
    for (const int e : effects) {
      EXPECT_TRUE(e == 0x0 || e == 0x1 || e == 0x2 || e == 0x3 || e == 0x4 || e == 0x9 ||
                  e == 0xC || e == 0xF || (e == 0xD && m.orders == 40))
          << "effect " << e;
    }
    std::size_t data = 0, silent_tail = 0;
    for (std::size_t s = 0; s < l.samples.size(); ++s) {
      const auto& sh = l.samples[s];
      if (sh.length == 0) continue;
      data += sh.length;
      EXPECT_TRUE(used_samples.count(static_cast<int>(s) + 1)) << "slot " << s + 1 << " unused";
      EXPECT_LE(sh.volume, 64);
      // A loop of one word, 2 bytes, is how the format says "no loop". The two assertions below
      // also keep the byte reads inside the sample, since the first reads the byte before the
      // loop.
      if (sh.loop_length > 2) {
        ASSERT_LE(sh.loop_start + sh.loop_length, sh.length) << "slot " << s + 1;
        ASSERT_GT(sh.loop_start, 0u);
        // Seamless: the loop's last byte leads into its first as the byte before the loop does.
        const int before = static_cast<std::int8_t>(b[sh.offset + sh.loop_start - 1]);
        const int last = static_cast<std::int8_t>(b[sh.offset + sh.loop_start + sh.loop_length - 1]);
        EXPECT_LE(std::abs(before - last), 3) << "slot " << s + 1;
      }
      std::size_t quiet = 0;
      while (quiet < sh.length && std::abs(static_cast<std::int8_t>(b[sh.offset + sh.length - 1 - quiet])) <= 1) ++quiet;
      silent_tail += quiet;
    }
    // Trailing bytes within 1 of zero must stay under 2 % of all sample data: of 10,000 bytes, 199
    // pass and 200 fail.
    EXPECT_LT(silent_tail * 50, data) << "the sample budget holds instruments, not padding";
  }
}

void apply_player_settings(openmpt::module& m) {
  m.set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, halcyone::music::kInterpolationFilter);
  m.set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT, halcyone::music::kStereoSeparationPercent);
  m.ctl_set_integer("dither", 0);
}

// Peak level and the longest run of 50 ms windows below -60 dBFS.
struct Levels {
  float peak = 0;
  double longest_quiet_s = 0;
  double seconds = 0;
};
Levels render_levels(const std::vector<std::uint8_t>& bytes) {
  openmpt::module m(bytes.data(), bytes.size());
  apply_player_settings(m);
  // 22,050 / 20 rounds down to 1,102 frames, close enough to 50 ms. The buffer holds twice that,
  // as left and right alternate.
  constexpr std::size_t kWindow = kRate / 20;
  std::vector<float> buf(2 * kWindow);
  Levels lv;
  int run = 0, longest = 0;
  while (const std::size_t got = m.read_interleaved_stereo(kRate, kWindow, buf.data())) {
    double energy = 0;
    for (std::size_t i = 0; i < 2 * got; ++i) {
      lv.peak = std::max(lv.peak, std::fabs(buf[i]));
      energy += double{buf[i]} * buf[i];
    }
    // The mean square over both channels is compared, and 1e-6 is -60 dB. Dividing by got rather
    // than kWindow keeps a short last block from looking quieter than it is.
    run = energy / (2.0 * got) < 1e-6 ? run + 1 : 0;
    longest = std::max(longest, run);
    lv.seconds += static_cast<double>(got) / kRate;
  }
  lv.longest_quiet_s = longest * 0.05;
  return lv;
}

TEST(ComposeModules, Module1VariesTheThemesItPlaysTwiceInASection) {
  // The lit cube's theme (26-27, then 28-29) and the landscape's long notes (33-34, then 36-37)
  // come back with something new.
  const Layout l = read_layout(module_1());
  // Each pair is the same place in the two passes, and only the pattern numbers are compared.
  for (const auto& [first, again] : {std::pair{26, 28}, {27, 29}, {33, 36}, {34, 37}}) {
    EXPECT_NE(l.orders[static_cast<std::size_t>(first)], l.orders[static_cast<std::size_t>(again)])
        << "orders " << first << " and " << again;
  }
}

TEST(ComposeModules, LoadAndRenderWithoutClippingOrSilence) {
  for (const auto& m : kModules) {
    SCOPED_TRACE(m.name);
    const auto& b = m.bytes();
    openmpt::module mod(b.data(), b.size());
    EXPECT_EQ(mod.get_num_orders(), m.orders);
    EXPECT_EQ(mod.get_num_patterns(), m.patterns);
    EXPECT_EQ(mod.get_num_channels(), 4);
    const Levels lv = render_levels(b);
    EXPECT_GT(lv.seconds, m.orders * 6.0);
    // Float output is not cut off at full scale, so a module that is too loud shows up here as a
    // peak of 1.0 or more.
    EXPECT_LT(lv.peak, 1.0f) << "clips at the player's default gain";
    EXPECT_GT(lv.peak, 0.25f);
    EXPECT_LE(lv.longest_quiet_s, 2.0);
  }
}

TEST(ComposeModules, Module1KeepsTheMusicOffClocksPace) {
  const auto& b = module_1();
  openmpt::module m(b.data(), b.size());
  // Starts at order 1 because the tolerance is 1 % of the elapsed time and would be zero at order
  // 0. By order 51, about 358.6 s in, it allows some 3.6 s either way.
  for (int order = 1; order < 52; ++order) {
    const double t = m.set_position_order_row(order, 0);
    EXPECT_NEAR(t, order * kOrderSeconds, order * kOrderSeconds / 100) << "order " << order;
  }
  const double end = 51 * kOrderSeconds + 59.0 / 64 * kOrderSeconds;
  EXPECT_NEAR(m.set_position_order_row(51, 59), end, end / 100);
}

// Pitch classes of the notes on the tuned channels (all but the drums on channel 0).
std::set<int> pitch_classes(const openmpt::module& m, std::initializer_list<int> orders) {
  std::set<int> classes;
  for (const int o : orders) {
    const int p = m.get_order_pattern(o);
    for (int r = 0; r < m.get_pattern_num_rows(p); ++r) {
      for (int c = 1; c < 4; ++c) {
        const int note = m.get_pattern_row_channel_command(p, r, c, openmpt::module::command_note);
        // libopenmpt numbers real notes from 1 to 120; 0 is an empty cell and higher values are
        // special commands such as note-off. Subtracting 1 makes C class 0.
        if (note >= 1 && note <= 120) classes.insert((note - 1) % 12);
      }
    }
  }
  return classes;
}

bool fits_one_key(const std::set<int>& classes) {
  static constexpr int kMajor[] = {0, 2, 4, 5, 7, 9, 11};
  for (int tonic = 0; tonic < 12; ++tonic) {
    std::set<int> scale;
    for (const int step : kMajor) scale.insert((tonic + step) % 12);
    // Both sets are sorted, as std::includes requires. Natural minor passes through its relative
    // major: A, B, C and E lie in C major. A minor with a raised G sharp fits none of the twelve,
    // and an empty set fits the first.
    if (std::includes(scale.begin(), scale.end(), classes.begin(), classes.end())) return true;
  }
  return false;
}

TEST(ComposeModules, Module2RepeatsWithoutASeam) {
  const auto& b = module_2();
  openmpt::module m(b.data(), b.size());
  apply_player_settings(m);
  m.set_repeat_count(1);
  constexpr std::size_t kWindow = kRate / 20;
  std::vector<float> buf(2 * kWindow);
  // One block is rendered before speed and tempo are read, so that commands on the opening row
  // have taken effect. Speed 6 at tempo 100 gives 6 x 2.5 / 100 = 0.15 s a row and 9.6 s for 64
  // rows.
  m.read_interleaved_stereo(kRate, kWindow, buf.data());
  const int speed = m.get_current_speed();
  const int tempo = m.get_current_tempo();
  EXPECT_EQ(speed, 6);
  EXPECT_EQ(tempo, 100);

  std::vector<double> energies;
  std::size_t wrap = 0;
  int previous = 0, speed_before = 0, tempo_before = 0;
  while (const std::size_t got = m.read_interleaved_stereo(kRate, kWindow, buf.data())) {
    const int order = m.get_current_order();
    // Orders only rise within a pass, so the first drop marks the repeat. wrap then indexes the
    // first block after it, and speed_before and tempo_before still hold the values from the block
    // before.
    if (wrap == 0 && order < previous) {
      wrap = energies.size();
      EXPECT_EQ(previous, 39);
      EXPECT_EQ(order, 0) << "the repeat starts from the first order";
      EXPECT_EQ(m.get_current_speed(), speed_before);
      EXPECT_EQ(m.get_current_tempo(), tempo_before);
    }
    speed_before = m.get_current_speed();
    tempo_before = m.get_current_tempo();
    previous = order;
    double e = 0;
    for (std::size_t i = 0; i < 2 * got; ++i) e += double{buf[i]} * buf[i];
    energies.push_back(e / (2.0 * got));
    if (wrap != 0 && energies.size() > wrap + 60) break;
  }
  // Stops here if no repeat was seen, when wrap is still 0, and keeps the unsigned wrap - 60 below
  // from wrapping round. The break above leaves at least 60 blocks after the repeat when the
  // module plays that long.
  ASSERT_GT(wrap, 60u) << "the module repeated";
  EXPECT_EQ(speed_before, speed);
  EXPECT_EQ(tempo_before, tempo);
  // Three seconds either side of the repeat: sound in every 50 ms.
  for (std::size_t w = wrap - 60; w < wrap + 60; ++w) {
    EXPECT_GT(energies[w], 1e-5) << "quiet " << (static_cast<double>(w) - wrap) * 0.05 << " s from the repeat";
  }
  EXPECT_TRUE(fits_one_key(pitch_classes(m, {38, 39, 0, 1}))) << "the end leads back in one key";
}

// A single note on an instrument, as the player renders it, sounds the pitch its voice names.
double rendered_pitch(music::Sample sample, int note) {
  music::Song song;
  song.orders = {0};
  song.patterns.resize(1);
  song.patterns[0].at(0, 0) = {static_cast<std::int8_t>(note), 1, 0, 0};
  song.samples[0] = std::move(sample);
  const auto bytes = music::write_mod(song);
  openmpt::module m(bytes.data(), bytes.size());
  apply_player_settings(m);
  std::vector<float> buf(2 * kRate);
  m.read_interleaved_stereo(kRate, kRate, buf.data());
  // Zero crossings of the left channel from 0.3 s to 0.8 s, past every attack.
  int crossings = 0;
  for (int i = kRate * 3 / 10 + 1; i < kRate * 8 / 10; ++i) {
    if ((buf[2 * static_cast<std::size_t>(i) - 2] < 0) != (buf[2 * static_cast<std::size_t>(i)] < 0)) ++crossings;
  }
  // Two crossings make a cycle and the span is half a second, so the result in hertz equals the
  // number of crossings. This holds only for a wave that crosses zero twice per cycle; strong
  // overtones would read as a higher pitch.
  return crossings / 2.0 / 0.5;
}

TEST(ComposeModules, InstrumentsAreInTune) {
  struct Case {
    const char* name;
    music::Sample sample;
    int note;      // tracker note: 21 = A-2, 9 = A-1
    double hertz;  // what the voice's base note makes of it
  };
  const Case cases[] = {{"chip", music::make_chip(64), 21, 440.0},
                        {"flute", music::make_flute(64), 21, 440.0},
                        {"round bass", music::make_bass(music::BassKind::round, 64), 9, 55.0}};
  for (const auto& c : cases) {
    // At 440 Hz the 0.5 % margin is 2.2 Hz, or two crossings either way; at 55 Hz it is 0.275 Hz,
    // so the bass must give exactly 55.
    EXPECT_NEAR(rendered_pitch(c.sample, c.note), c.hertz, c.hertz * 0.005) << c.name;
  }
}

// Composes afresh and compares with the cached copy, which would expose any dependence on leftover
// state or unseeded randomness.
TEST(ComposeModules, SameBytesEveryTime) { EXPECT_EQ(compose_module_2(), module_2()); }

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty vector, not an error, so the size check in the
  // test below must come before any header byte is read.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WriteMusicPreview, WritesBothModulesAndOnePassOfEach) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("music_preview_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  write_music_preview(dir);
  EXPECT_EQ(read_file(dir / "module1.mod"), module_1());
  EXPECT_EQ(read_file(dir / "module2.mod"), module_2());
  for (const auto& [name, seconds] : {std::pair{"module1.wav", 52 * kOrderSeconds},
                                      std::pair{"module2.wav", 40 * 9.6}}) {
    const auto wav = read_file(dir / name);
    ASSERT_GT(wav.size(), 44u) << name;
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    const std::uint32_t rate = wav[24] | (wav[25] << 8) | (wav[26] << 16) | (wav[27] << 24);
    EXPECT_EQ(rate, 22'050u);
    EXPECT_EQ(wav[22], 2) << "stereo";
    EXPECT_EQ(wav[34], 16) << "16-bit";
    // After the 44-byte header each frame takes 4 bytes, two channels of 16 bits. Module 2's 384 s
    // thus come to about 33.9 million bytes, and a second pass would miss the 1 % margin by far.
    const double played = (wav.size() - 44) / 4.0 / 22'050;
    EXPECT_NEAR(played, seconds, seconds / 100) << name;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace halcyone::content
