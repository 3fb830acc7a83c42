// GCC 12 at -O3 loses track of the sizes in the standard library's inlined code for assigning a
// short string and warns of accesses that cannot happen; only this file is spared the warning.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
#include "content/music/mod_writer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace halcyone::content::music {
namespace {

Song one_pattern_song() {
  Song song;
  song.title = "t";
  song.orders = {0};
  song.patterns.resize(1);
  song.samples[0].data = {0, 0, 10, -10};
  return song;
}

TEST(WriteMod, LaysOutHeaderCellsAndSamples) {
  Song song = one_pattern_song();
  song.orders = {1, 0, 1};
  song.patterns.resize(2);
  auto& s = song.samples[16];  // slot 17: its number needs the high nibble
  s.name = "lead";
  s.data.assign(300, 5);
  s.finetune = -3;
  s.volume = 40;
  s.loop_start = 100;
  s.loop_length = 200;
  song.patterns[1].at(0, 0) = {12, 17, 0xC, 0x30};  // C-2, period 428 = 0x1AC
  song.patterns[1].at(63, 3) = {35, 1, 0xF, 0x06};  // B-3, period 113
  song.trailer = {1, 2, 3};

  const auto b = write_mod(song);
  ASSERT_EQ(b.size(), 1'084u + 2 * 1'024 + 4 + 300 + 3);
  EXPECT_EQ(b.size(), mod_size(song));
  const std::size_t h = 20 + 16 * 30;  // header of slot 17
  EXPECT_EQ(std::string(b.begin() + h, b.begin() + h + 4), "lead");
  EXPECT_EQ((b[h + 22] << 8) | b[h + 23], 150);  // length in words
  EXPECT_EQ(b[h + 24], 0x0D);                    // -3 as a nibble
  EXPECT_EQ(b[h + 25], 40);
  EXPECT_EQ((b[h + 26] << 8) | b[h + 27], 50);   // loop start in words
  EXPECT_EQ((b[h + 28] << 8) | b[h + 29], 100);  // loop length in words
  EXPECT_EQ((b[20 + 1 * 30 + 28] << 8) | b[20 + 1 * 30 + 29], 1) << "an unused slot has no loop";
  EXPECT_EQ(b[950], 3);
  EXPECT_EQ(b[951], 127);
  EXPECT_EQ(b[952], 1);
  EXPECT_EQ(b[953], 0);
  EXPECT_EQ(b[954], 1);
  EXPECT_EQ(std::string(b.begin() + 1'080, b.begin() + 1'084), "M.K.");
  const std::size_t p1 = 1'084 + 1'024;
  EXPECT_EQ(std::vector<int>(b.begin() + p1, b.begin() + p1 + 4), (std::vector<int>{0x11, 0xAC, 0x1C, 0x30}));
  const std::size_t last = p1 + (63 * 4 + 3) * 4;
  EXPECT_EQ(std::vector<int>(b.begin() + last, b.begin() + last + 4), (std::vector<int>{0x00, 113, 0x1F, 0x06}));
  EXPECT_EQ(b[1'084 + 2 * 1'024 + 2], 10) << "slot 1's data first";
  EXPECT_EQ(std::vector<int>(b.end() - 3, b.end()), (std::vector<int>{1, 2, 3}));
}

TEST(WriteMod, RefusesWhatAModuleCannotHold) {
  const std::vector<std::pair<const char*, std::function<void(Song&)>>> cases = {
      {"odd sample", [](Song& s) { s.samples[0].data.push_back(1); }},
      {"oversized sample", [](Song& s) { s.samples[0].data.assign(131'072, 0); }},
      {"loop past the end", [](Song& s) { s.samples[0].loop_start = 2, s.samples[0].loop_length = 4; }},
      {"odd loop", [](Song& s) { s.samples[0].loop_length = 3; }},
      {"patterns missing", [](Song& s) { s.orders = {0, 1}; }},
      {"pattern unplayed", [](Song& s) { s.patterns.resize(2); }},
      {"no orders", [](Song& s) { s.orders.clear(); }},
      {"note out of range", [](Song& s) { s.patterns[0].at(0, 0).note = 36; }},
      {"sample out of range", [](Song& s) { s.patterns[0].at(0, 0).sample = 32; }},
      {"volume", [](Song& s) { s.samples[0].volume = 65; }},
      {"title", [](Song& s) { s.title = std::string(21, 'a'); }},
  };
  for (const auto& [name, spoil] : cases) {
    Song song = one_pattern_song();
    ASSERT_NO_THROW(write_mod(song));
    spoil(song);
    EXPECT_THROW(write_mod(song), std::invalid_argument) << name;
  }
}

}  // namespace
}  // namespace halcyone::content::music
