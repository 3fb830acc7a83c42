/*
 * Checks soften and mix, which scale note volumes in the chosen orders of an arranged song by
 * writing effect 0xC into the cells. A note with no effect starts from its sample's volume, one
 * with 0xC from its written value.
 */
#include "content/music/arrangement.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace halcyone::content::music {
namespace {

TEST(Soften, ScalesEveryNoteStruckInTheChosenOrdersOnly) {
  Pattern loud, quiet;
  quiet.at(0, 0) = {12, 1, 0, 0};      // plays at its sample's volume
  quiet.at(4, 1) = {14, 2, 0xC, 40};   // written with a volume
  quiet.at(8, 2) = {16, 1, 0x0, 0x37}; // an arpeggio: no room for a volume
  quiet.at(9, 2) = {-1, 0, 0x4, 0x44}; // vibrato on a held note
  loud.at(0, 0) = {12, 1, 0, 0};
  Song song = arrange({loud, quiet, loud}, 2);
  song.samples[0].volume = 64;
  song.samples[1].volume = 30;
  soften(song, {1}, 50);

  const Pattern& q = song.patterns[song.orders[1]];
  EXPECT_EQ(q.at(0, 0).effect, 0xC);
  EXPECT_EQ(q.at(0, 0).param, 32);
  // 40 x 50 / 100 = 20: the written volume counts, not sample 2's own 30, which would give 15.
  EXPECT_EQ(q.at(4, 1).param, 20);
  EXPECT_EQ(q.at(8, 2).effect, 0x0);
  EXPECT_EQ(q.at(8, 2).param, 0x37);
  EXPECT_EQ(q.at(9, 2).effect, 0x4);
  EXPECT_EQ(song.patterns[song.orders[0]].at(0, 0).effect, 0);  // the loud pattern is untouched
}

TEST(Mix, GivesEachChannelItsOwnShareUpToFullVolume) {
  Pattern p;
  for (int ch = 0; ch < kChannels; ++ch) p.at(3, ch) = {12, 1, 0, 0};
  p.at(5, 3) = {12, 1, 0xC, 60};
  Song song = arrange({p}, 1);
  song.samples[0].volume = 40;
  mix(song, {0}, {50, 100, 123, 200});
  const Pattern& m = song.patterns[0];
  EXPECT_EQ(m.at(3, 0).param, 20);
  EXPECT_EQ(m.at(3, 1).param, 40);
  // 40 x 123 / 100 = 49.2 becomes 49; on the next channel 40 x 200 / 100 = 80 is capped at 64.
  EXPECT_EQ(m.at(3, 2).param, 49);
  EXPECT_EQ(m.at(3, 3).param, 64);
  EXPECT_EQ(m.at(5, 3).param, 64) << "no louder than full volume";
}

TEST(Soften, RefusesAPatternThatAlsoPlaysElsewhere) {
  Pattern a, b;
  a.at(0, 0) = {12, 1, 0, 0};
  Song song = arrange({a, b, a}, 2);
  // Orders 0 and 2 share one pattern, so softening order 0 alone would change order 2 as well;
  // naming both is accepted.
  EXPECT_THROW(soften(song, {0}, 50), std::logic_error);
  EXPECT_EQ(song.patterns[0].at(0, 0).effect, 0) << "nothing changes when it refuses";
  EXPECT_NO_THROW(soften(song, {0, 2}, 50));
  EXPECT_EQ(song.patterns[0].at(0, 0).effect, 0xC);
}

}  // namespace
}  // namespace halcyone::content::music
