/*
 * Checks the music code from text to numbers: note names and chord bars are parsed, a voice maps
 * pitches to tracker notes, melodies are written into pattern rows, and the synth's integer maths
 * is compared with known values. Both halves meet at tracker note 12, which the voices here tie to
 * middle C (MIDI 60) and whose playback rate the loop fit uses.
 */
#include "content/music/score.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "content/music/synth.hpp"

namespace halcyone::content::music {
namespace {

TEST(Score, ParsesNotesAndChords) {
  struct Note {
    const char* name;
    int midi;
  };
  for (const auto& [name, midi] : {Note{"C4", 60}, Note{"A4", 69}, Note{"C#5", 73},
                                   Note{"Bb3", 58}, Note{"G#4", 68}, Note{"B5", 83}}) {
    EXPECT_EQ(midi_of(name), midi) << name;
  }
  // In order: an unknown letter, a missing octave, an extra digit, lower case, and a sharp without
  // an octave.
  for (const char* bad : {"H4", "C", "C44", "c4", "C#"}) {
    EXPECT_THROW(midi_of(bad), std::invalid_argument) << bad;
  }
  const Bars b = bars("Am Bbmaj7 E Dm7");
  EXPECT_EQ(b[0].root, 57);  // A3: roots sit from E3 to D#4
  EXPECT_TRUE(b[0].minor);
  EXPECT_EQ(b[1].root, 58);
  EXPECT_TRUE(b[1].seventh);
  EXPECT_FALSE(b[1].minor);
  EXPECT_EQ(b[2].root, 52);
  EXPECT_EQ(b[3].root, 62);
  EXPECT_THROW(bars("Am F C"), std::invalid_argument);
  EXPECT_THROW(bars("Am F C Gsus"), std::invalid_argument);

  const Voice lead{1, 60, 12};
  // The tracker note is midi - 60 + 12, so 84 would give 36 and 47 would give -1, both outside the
  // three octaves 0..35.
  EXPECT_EQ(tracker_note(lead, 60), 12);
  EXPECT_EQ(tracker_note(lead, 48), 0);
  EXPECT_THROW(tracker_note(lead, 84), std::invalid_argument);
  EXPECT_THROW(tracker_note(lead, 47), std::invalid_argument);
}

TEST(Score, WritesMelodiesWithHoldsSlidesAndVibrato) {
  Score s;
  const Voice lead{3, 60, 12};
  // Each token spans two rows, so the six tokens start at rows 0, 2, 4, 6, 8 and 10; A4 becomes 69
  // - 60 + 12 = 21.
  s.melody(1, lead, "A4 . ~ - ^C5 C4:20", 2);
  EXPECT_EQ(s.pattern.at(0, 1).note, 21);
  EXPECT_EQ(s.pattern.at(0, 1).sample, 3);
  EXPECT_EQ(s.pattern.at(2, 1).note, -1);
  EXPECT_EQ(s.pattern.at(4, 1).effect, 0x4);
  // Vibrato and slide act only on rows that carry their command, so a token's second row must
  // repeat it.
  EXPECT_EQ(s.pattern.at(5, 1).effect, 0x4);
  EXPECT_EQ(s.pattern.at(6, 1).effect, 0xC);
  EXPECT_EQ(s.pattern.at(6, 1).param, 0);
  EXPECT_EQ(s.pattern.at(8, 1).note, 24);
  EXPECT_EQ(s.pattern.at(8, 1).sample, 0) << "a slide keeps the playing sample";
  EXPECT_EQ(s.pattern.at(8, 1).effect, 0x3);
  EXPECT_EQ(s.pattern.at(9, 1).effect, 0x3);
  EXPECT_EQ(s.pattern.at(10, 1).note, 12);
  EXPECT_EQ(s.pattern.at(10, 1).param, 20);
  std::string too_long;
  // 33 tokens of two rows need 66 rows, more than a pattern's 64.
  for (int i = 0; i < 33; ++i) too_long += ". ";
  EXPECT_THROW(s.melody(0, lead, too_long, 2), std::invalid_argument);
}

TEST(Synth, FixedPointFunctions) {
  using namespace synth;
  struct Sine {
    std::uint32_t phase;
    std::int32_t value;
  };
  // A full turn is 2^32, so 0x15555555 is a twelfth of it, 30 degrees, whose sine is one half.
  for (const auto& [phase, value] : {Sine{0, 0}, Sine{0x40000000u, kOne}, Sine{0x80000000u, 0},
                                     Sine{0xC0000000u, -kOne}, Sine{0x15555555u, kOne / 2}}) {
    EXPECT_NEAR(sine(phase), value, 2) << std::hex << phase;
  }
  EXPECT_EQ(decay(0, 100), kOne);
  EXPECT_NEAR(decay(100, 100), kOne / 2, 1);
  EXPECT_NEAR(decay(300, 100), kOne / 8, 1);
  EXPECT_NEAR(scale_exp2(440'000, kOne / 12 * 3), 523'251, 40);  // three semitones above A
  EXPECT_NEAR(midi_mhz(60), 261'626, 30);
  EXPECT_NEAR(midi_mhz(69, -1'200), 220'000, 20);
  EXPECT_EQ(note_rate_mhz(12), 3'546'895'000 / 428);
  EXPECT_EQ(isqrt(1'000'000), 1'000);
  // The root is rounded down: 999.9995 gives 999.
  EXPECT_EQ(isqrt(999'999), 999);
  const auto fit = fit_loop(midi_mhz(60), note_rate_mhz(12), 600);
  // Module files count sample lengths in two-byte words, so an odd length could not be stored.
  EXPECT_EQ(fit.length % 2, 0);
  EXPECT_NEAR(static_cast<double>(fit.cycles) * note_rate_mhz(12) / fit.length, midi_mhz(60),
              midi_mhz(60) / 1'000.0);
}

}  // namespace
}  // namespace halcyone::content::music
