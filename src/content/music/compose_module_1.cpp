// Module 1: the piece the whole sequence runs on, 52 order positions of four bars each. Every
// effect changes or ends on an order, so the sections change there: a hit on the order where an
// effect starts, a build-up in the order before. The key is A minor throughout.
#include "content/music/arrangement.hpp"
#include "content/music/compose.hpp"
#include "content/music/instruments.hpp"
#include "content/music/mod_writer.hpp"
#include "content/music/score.hpp"
#include "content/music/synth.hpp"

#include <array>
#include <stdexcept>
#include <string>
#include <utility>

namespace halcyone::content {
namespace {

using namespace music;

// Eight ticks a row at tempo 182: an order of 64 rows lasts 64 * 8 * 2.5 / 182 = 7.0330 s, the
// closest any speed and tempo come to the music-off clock's 7.0302 s (two timer ticks a row).
constexpr Tempo kTempo{8, 182};

enum Slot : std::uint8_t {
  kKick = 1, kSnare, kClap, kHat, kOpenHat, kReverse, kRiser, kTom, kBoom, kStab, kAcid,
  kRound, kPadMajor, kPadMinor, kStrings, kChoir, kLead, kChip, kPluck, kBell, kCrash,
};

// Channels 0 and 3 sound on the left, 1 and 2 on the right: the drums, the loudest line, share a
// side with the chords, the quietest, and the bass with the tunes.
constexpr int kDrums = 0, kBass = 1, kTop = 2, kChords = 3;


const Score::Kit kKit = {drum(kKick, kDrumNote),    drum(kSnare, kDrumNote),
                         drum(kClap, kDrumNote),    drum(kHat, kHatNote),
                         drum(kOpenHat, kHatNote),  drum(kCrash, kDrumNote),
                         pitched(kTom, 60),         drum(kReverse, kDrumNote),
                         drum(kBoom, kLowNote),     drum(kHat, kHatNote)};
constexpr Voice kAcidBass = pitched(kAcid, kBaseBass);
constexpr Voice kRoundBass = pitched(kRound, kBaseBass);
constexpr Voice kMajor = pitched(kPadMajor, kBaseTreble);
constexpr Voice kMinor = pitched(kPadMinor, kBaseTreble);
constexpr Voice kStringVoice = pitched(kStrings, kBaseTreble);
constexpr Voice kChoirVoice = pitched(kChoir, kBaseTreble);
constexpr Voice kLeadVoice = pitched(kLead, kBaseTreble);
constexpr Voice kChipVoice = pitched(kChip, kBaseTreble);
constexpr Voice kPluckVoice = pitched(kPluck, kBaseTreble);
constexpr Voice kBellVoice = pitched(kBell, kBaseTreble);
constexpr Voice kStabVoice = pitched(kStab, kBaseTreble);
constexpr Voice kRiserVoice = drum(kRiser, kLowNote);

// Drum bars, one character a row.
constexpr const char* kBeat = "k.h.s.h.k.kis.h.";
constexpr const char* kBeat2 = "k.h.s.hkk.his.hi";
constexpr const char* kAfter = "x...s.h.k.kis.h.";   // the bar of a hit: the crash rings first
constexpr const char* kClapBeat = "k.h.c.h.k.h.c.hk";
constexpr const char* kClapAfter = "x.h.c.h.k.h.c.hk";
constexpr const char* kFillSnare = "k.h.s.h.k.s.ssss";
constexpr const char* kFillToms = "k.h.s.h.Uumtk.ss";
constexpr const char* kHalf = "k.i.i.i.s.i.i.ik";
constexpr const char* kHalfAfter = "x.i.i.i.s.i.i.ik";
constexpr const char* kFloor = "k...k...k...k...";
constexpr const char* kFloorAfter = "x...k...k...k...";
constexpr const char* kTribal = "k..mk.t.k.umk.t.";
constexpr const char* kTribalAfter = "x..mk.t.k.umk.t.";
constexpr const char* kIntroHats = "..i...i...i...i.";
constexpr const char* kIntroKick = "k.i.i.i.k.i.i.i.";
constexpr const char* kOffHats = "..o...o...o...o.";

// Bass rhythms over a bar.
constexpr const char* kOff8 = "..x...x...x...x.";
constexpr const char* kOff8Octave = "..x...o...x...o.";
constexpr const char* kDrive = "x.x.x.x.x.x.x.x.";
constexpr const char* kOctaves = "x.o.x.o.x.o.x.o.";
constexpr const char* kAcidLine = "x.xx.xo.x.xx.xo.";
constexpr const char* kRoll = "xxoxxxoxxxoxxxox";
constexpr const char* kSync = "x..x..x...x..x..";
constexpr const char* kLong = "x...............";
constexpr const char* kHalfBass = "x.......x.......";

std::string line(const char* a, const char* b, const char* c, const char* d) {
  return std::string(a) + b + c + d;
}

// The tunes, eight tokens a bar (a token every two rows) unless said otherwise.
constexpr const char* kThemeA1 =
    "E5 . . D5 E5 . A4 . | C5 . . . A4 . C5 D5 | E5 . . D5 E5 . G5 . | D5 . . . B4 . G4 .";
constexpr const char* kThemeA2 =
    "E5 . . D5 E5 . A5 . | G5 . F5 . E5 . C5 . | D5 . E5 . G5 . . E5 | D5 . . . ~ ~ - .";
constexpr const char* kThemeB1 =
    "A5 . . G5 E5 . . C5 | D5 . C5 . A4 . . C5 | E5 . . D5 C5 . D5 E5 | D5 . . . G4 . B4 D5";
constexpr const char* kThemeB2 =
    "E5 . . . A5 . G5 A5 | A5 . F5 . C5 . F5 G5 | E5 . . . G5 . E5 C5 | D5 . . . ~ ~ B4 .";
constexpr const char* kCube1 =
    "C5 . . . ~ ~ A4 . | B4 . . . ~ ~ D5 . | E5 . . . ~ ~ G5 . | E5 . . . ~ ~ ~ ~";
constexpr const char* kCube2 =
    "F5 . . . E5 . C5 . | D5 . . . B4 . G4 . | B4 . . . E5 . G5 . | A5 . . . ~ ~ ~ ~";
constexpr const char* kCube3 =
    "A5 . G5 . F5 . E5 . | D5 . E5 . F5 . G5 . | E5 . . . B4 . . . | A4 . . . - . . .";
constexpr const char* kCards1 =
    "D5 . . . . . F5 . | D5 . . . . . B4 . | C5 . . . E5 . G5 . | G#4 . . . B4 . . .";
constexpr const char* kCards2 =
    "A4 . . . . . D5 . | B4 . . . . . G5 . | E5 . . . . . C5 . | B4 . . . . . G#4 .";
constexpr const char* kBorder1 =
    "A4 . C5 . F5 . . E5 | D5 . . . B4 . G4 . | C5 . E5 . G5 . . E5 | A5 . . . ~ ~ ~ ~";
constexpr const char* kBorder2 =
    "F5 . . E5 D5 . A4 . | B4 . . . D5 . G5 . | E5 . . . C5 . G4 . | G#4 . . . B4 . E5 .";
// Long notes over the landscape, four tokens a bar.
constexpr const char* kLand1 = "A4 . C5 . | G4 . E5 . | D5 . B4 D5 | E5 . . .";
constexpr const char* kLand2 = "F5 . E5 C5 | E5 . G5 . | G5 . F5 D5 | E5 . . .";
constexpr const char* kLand3 = "C5 . A4 . | C5 . E5 . | D5 . G5 . | A5 . . .";
constexpr const char* kLand4 = "A5 . G5 F5 | E5 . G5 . | B5 . A5 G5 | A5 . - .";
constexpr const char* kLogoBell =
    "E5 . . . A4 . . . | C5 . . . F5 . . . | D5 . . . A4 . . . | B4 . . . G#4 . . .";
constexpr const char* kTunnel1 =
    "A5 . . G5 A5 . E5 . | C5 . D5 . E5 . G5 . | F5 . . . D5 . Bb4 . | D5 . . . ~ ~ ~ ~";
constexpr const char* kTunnel2 =
    "A5 . . G5 A5 . E5 . | G5 . F5 . E5 . D5 . | F5 . . . D5 . Bb4 . | B4 . . . G#4 . . .";

// The strings' counter-melody under the main theme, moving against it.
constexpr const char* kCounter1 =
    "C5 . . . B4 . A4 . | A4 . . . C5 . . . | G4 . . . . . E5 . | D5 . . . B4 . . .";
constexpr const char* kCounter2 =
    "C5 . . . D5 . E5 . | C5 . . . A4 . . . | E5 . . . D5 . C5 . | B4 . . . ~ ~ ~ ~";

const Bars kPA = bars("Am F C G");
const Bars kPB = bars("Am Em F G");
const Bars kPC = bars("F G Am Am");
const Bars kPD = bars("Dm G C E");
const Bars kPE = bars("F G Em Am");
const Bars kPG = bars("F C G Am");
const Bars kMinorRun = bars("Am Am Dm Em");
const Bars kBorderA = bars("F G C Am");
const Bars kLogo = bars("Am F Dm E");
const Bars kDark = bars("Am Am Bb Bb");
const Bars kDark2 = bars("Am Am Bb G");
const Bars kDark3 = bars("Am Am Bb E");
const Bars kEnd = bars("F G Am Am");

// The hit on the first row of a section: crash (in the drum line) and boom under it.
void boom(Score& s) { s.hit(0, kBass, kKit.boom); }

std::vector<Pattern> per_order() {
  std::vector<Pattern> orders;
  const auto add = [&](Score& s) { orders.push_back(s.pattern); };

  // Orders 0-2: the opening titles, a layer more at each order.
  {
    Score s;
    s.pads(kChords, kMajor, kMinor, kPA);
    s.broken(kTop, kBellVoice, kPA, "1 2 3 5", 4);
    s.hit(0, kDrums, kKit.boom);
    add(s);
  }
  {
    Score s;
    s.pads(kChords, kMajor, kMinor, kPA);
    s.broken(kTop, kBellVoice, kPA, "1 2 3 5 4 3 2 3", 2);
    s.bass(kBass, kRoundBass, kPA, kLong);
    s.drums(kDrums, kKit, kIntroHats);
    add(s);
  }
  {
    Score s;
    s.pads(kChords, kMajor, kMinor, kPA);
    s.broken(kTop, kBellVoice, kPA, "1 2 3 5 4 3 2 3", 2, {.bar_count = 3});
    s.hit(48, kTop, kKit.reverse);
    s.bass(kBass, kRoundBass, kPA, kHalfBass);
    s.drums(kDrums, kKit, kIntroKick, 0, 32);
    s.snare_roll(kDrums, kKit.snare, 32);
    add(s);
  }
  // Orders 3-4: the beat drops under the main theme.
  Score theme1, theme2;
  theme1.pads(kChords, kMajor, kMinor, kPA);
  theme1.melody(kTop, kLeadVoice, kThemeA1);
  theme1.bass(kBass, kAcidBass, kPA, kOff8);
  theme1.drums(kDrums, kKit, line(kAfter, kBeat, kBeat, kBeat2));
  boom(theme1);
  theme2.pads(kChords, kMajor, kMinor, kPA);
  theme2.melody(kTop, kLeadVoice, kThemeA2);
  theme2.bass(kBass, kAcidBass, kPA, kOff8);
  theme2.drums(kDrums, kKit, line(kBeat, kBeat, kBeat, kFillToms));
  add(theme1);
  add(theme2);
  // Orders 5-6: arpeggios, no tune.
  {
    Score s;
    s.arpeggio(kChords, kChipVoice, kPB, kLong, {.octave = 1});
    s.drums(kTop, kKit, kOffHats);
    s.bass(kBass, kAcidBass, kPB, kAcidLine);
    s.drums(kDrums, kKit, line(kAfter, kBeat2, kBeat2, kBeat2));
    boom(s);
    add(s);
  }
  {
    Score s;
    s.arpeggio(kChords, kChipVoice, kPB, kDrive, {.octave = 1});
    s.broken(kTop, kPluckVoice, kPB, "0 1 2 3 4 3 2 1", 2);
    s.bass(kBass, kAcidBass, kPB, kAcidLine);
    s.drums(kDrums, kKit, line(kBeat2, kBeat2, kBeat2, kFillToms));
    add(s);
  }
  // Orders 7-9: a second tune, long notes with vibrato.
  {
    Score s;
    s.pads(kChords, kMajor, kMinor, kPE);
    s.melody(kTop, kLeadVoice, kCube1);
    s.bass(kBass, kAcidBass, kPE, kOff8Octave);
    s.drums(kDrums, kKit, line(kAfter, kBeat, kBeat, kBeat));
    boom(s);
    add(s);
  }
  {
    Score s;
    s.pads(kChords, kMajor, kMinor, kPE);
    s.melody(kTop, kLeadVoice, kCube2);
    s.bass(kBass, kAcidBass, kPE, kOff8Octave);
    s.drums(kDrums, kKit, line(kBeat, kBeat2, kBeat, kBeat2));
    add(s);
  }
  {
    Score s;
    s.pads(kChords, kMajor, kMinor, kPE);
    s.melody(kTop, kLeadVoice, kCube3);
    s.bass(kBass, kAcidBass, kPE, kOff8Octave);
    s.drums(kDrums, kKit, line(kBeat, kBeat2, kBeat, kFillSnare));
    add(s);
  }
  // Orders 10-11: the still picture, a breakdown without drums; a riser and a roll lead out.
  {
    Score s;
    s.pads(kChords, kMajor, kMinor, kPC);
    s.melody(kTop, kStringVoice, "A4 | B4 | C5 | E5", 16);
    s.bass(kBass, kRoundBass, kPC, kLong);
    s.broken(kDrums, kBellVoice, kPC, "3 . 2 . 4 . 3 .", 2);
    s.hit(0, kDrums, kKit.crash);
    add(s);
  }
  {
    Score s;
    s.pads(kChords, kMajor, kMinor, kPC);
    s.melody(kTop, kStringVoice, "C5 | D5 | E5 | -", 16);
    s.snare_roll(kTop, kKit.snare, 48, 24, 64);
    s.bass(kBass, kRoundBass, kPC, kLong);
    s.broken(kDrums, kBellVoice, kPC, "3 . 2 . 4 . 3 .", 2, {.bar_count = 2});
    s.hit(32, kDrums, kRiserVoice);
    add(s);
  }
  // Order 12: the word cards come in on a hit, half time over minor chords.
  {
    Score s;
    for (int bar = 0; bar < 4; ++bar) {
      const int root = kMinorRun[static_cast<std::size_t>(bar)].root;
      for (const int r : {0, 6, 14}) s.note(bar * kRowsPerBar + r, kChords, kStabVoice, root);
    }
    s.drums(kTop, kKit, kOffHats, 4, 60);
    s.bass(kBass, kAcidBass, kMinorRun, kRoll);
    s.drums(kDrums, kKit, line(kHalfAfter, kHalf, kHalf, kFillSnare));
    boom(s);
    add(s);
  }
  // Orders 13-15: the main theme as the lens animation had it, then over arpeggios.
  add(theme1);
  add(theme2);
  {
    Score s;
    s.arpeggio(kChords, kChipVoice, kPA, kDrive, {.octave = 1});
    s.melody(kTop, kLeadVoice, kThemeB1);
    s.bass(kBass, kAcidBass, kPA, kDrive);
    s.drums(kDrums, kKit, line(kBeat, kBeat2, kBeat, kFillSnare));
    add(s);
  }
  // Orders 16-17: arpeggios and broken chords.
  {
    Score s;
    s.arpeggio(kChords, kChipVoice, kPB, kLong, {.octave = 1});
    s.broken(kTop, kPluckVoice, kPB, "0 2 3 2 4 2 3 2", 2);
    s.bass(kBass, kAcidBass, kPB, kDrive);
    s.drums(kDrums, kKit, line(kAfter, kBeat2, kBeat2, kBeat2));
    boom(s);
    add(s);
  }
  {
    Score s;
    s.arpeggio(kChords, kChipVoice, kPB, kLong, {.octave = 1});
    s.broken(kTop, kPluckVoice, kPB, "4 3 2 0 2 3 4 5", 2);
    s.bass(kBass, kAcidBass, kPB, kDrive);
    s.drums(kDrums, kKit, line(kBeat2, kBeat2, kBeat2, kFillToms));
    add(s);
  }
  // Orders 18-19: strings over claps, turning to the dominant.
  {
    Score s;
    s.pads(kChords, kMajor, kMinor, kPD);
    s.melody(kTop, kStringVoice, kCards1);
    s.bass(kBass, kAcidBass, kPD, kOctaves);
    s.drums(kDrums, kKit, line(kClapAfter, kClapBeat, kClapBeat, kClapBeat));
    boom(s);
    add(s);
  }
  {
    Score s;
    s.pads(kChords, kMajor, kMinor, kPD);
    s.melody(kTop, kStringVoice, kCards2);
    s.bass(kBass, kAcidBass, kPD, kOctaves);
    s.drums(kDrums, kKit, line(kClapBeat, kClapBeat, kClapBeat, kFillSnare));
    add(s);
  }
  // Orders 20-21: the high theme, a roll into the next effect.
  {
    Score s;
    s.arpeggio(kChords, kChipVoice, kPA, kDrive, {.octave = 1});
    s.melody(kTop, kLeadVoice, kThemeB1);
    s.bass(kBass, kAcidBass, kPA, kOff8Octave);
    s.drums(kDrums, kKit, line(kAfter, kBeat2, kBeat2, kBeat2));
    boom(s);
    add(s);
  }
  Score high2;
  high2.arpeggio(kChords, kChipVoice, kPA, kDrive, {.octave = 1});
  high2.melody(kTop, kLeadVoice, kThemeB2);
  high2.bass(kBass, kAcidBass, kPA, kOff8Octave);
  high2.drums(kDrums, kKit, line(kBeat2, kBeat2, kBeat2, kBeat2), 0, 32);
  high2.snare_roll(kDrums, kKit.snare, 32);
  add(high2);
  // Orders 22-25: the bordered animation, in the relative major's colours.
  Score border;
  border.pads(kChords, kMajor, kMinor, kBorderA);
  border.broken(kTop, kPluckVoice, kBorderA, "0 2 3 5 3 2 0 2", 1);
  border.bass(kBass, kAcidBass, kBorderA, kSync);
  border.drums(kDrums, kKit, line(kAfter, kBeat2, kBeat2, kBeat2));
  boom(border);
  add(border);
  add(border);
  {
    Score s;
    s.broken(kChords, kPluckVoice, kBorderA, "0 2 3 5 3 2 0 2", 1);
    s.melody(kTop, kLeadVoice, kBorder1);
    s.bass(kBass, kAcidBass, kBorderA, kSync);
    s.drums(kDrums, kKit, line(kBeat2, kBeat, kBeat2, kBeat));
    add(s);
  }
  {
    Score s;
    s.broken(kChords, kPluckVoice, kPD, "0 2 3 5 3 2 0 2", 1);
    s.melody(kTop, kLeadVoice, kBorder2);
    s.bass(kBass, kAcidBass, kPD, kSync);
    s.drums(kDrums, kKit, line(kBeat2, kBeat2, kBeat2, kBeat2), 0, 32);
    s.snare_roll(kDrums, kKit.snare, 32);
    add(s);
  }
  // Orders 26-31: the lit cube, the theme twice in full, then high over arpeggios.
  Score lit1, lit2;
  lit1.pads(kChords, kMajor, kMinor, kPA);
  lit1.melody(kTop, kLeadVoice, kThemeA1);
  lit1.bass(kBass, kAcidBass, kPA, kAcidLine);
  lit1.drums(kDrums, kKit, line(kAfter, kBeat2, kBeat2, kBeat2));
  boom(lit1);
  lit2.pads(kChords, kMajor, kMinor, kPA);
  lit2.melody(kTop, kLeadVoice, kThemeA2);
  lit2.bass(kBass, kAcidBass, kPA, kAcidLine);
  lit2.drums(kDrums, kKit, line(kBeat2, kBeat2, kBeat2, kBeat2));
  add(lit1);
  add(lit2);
  // The theme a second time, with a counter-melody in the strings where the pads were.
  Score lit3, lit4;
  lit3.melody(kChords, kStringVoice, kCounter1);
  lit3.melody(kTop, kLeadVoice, kThemeA1);
  lit3.bass(kBass, kAcidBass, kPA, kAcidLine);
  lit3.drums(kDrums, kKit, line(kBeat2, kBeat, kBeat2, kFillToms));
  lit4.melody(kChords, kStringVoice, kCounter2);
  lit4.melody(kTop, kLeadVoice, kThemeA2);
  lit4.bass(kBass, kAcidBass, kPA, kAcidLine);
  lit4.drums(kDrums, kKit, line(kBeat2, kBeat2, kBeat, kFillSnare));
  add(lit3);
  add(lit4);
  {
    Score s;
    s.arpeggio(kChords, kChipVoice, kPA, kLong, {.octave = 1});
    s.melody(kTop, kLeadVoice, kThemeB1);
    s.bass(kBass, kAcidBass, kPA, kAcidLine);
    s.drums(kDrums, kKit, line(kBeat2, kBeat2, kBeat2, kBeat));
    add(s);
  }
  add(high2);
  // Orders 32-39: the dot landscape, four to the floor under broken chords and long notes.
  {
    Score s;
    s.broken(kChords, kPluckVoice, kPG, "0 1 2 3 2 1 2 3", 1);
    s.drums(kTop, kKit, kOffHats);
    s.bass(kBass, kAcidBass, kPG, kDrive);
    s.drums(kDrums, kKit, line(kFloorAfter, kFloor, kFloor, kFloor));
    boom(s);
    add(s);
  }
  Score land1, land2;
  land1.broken(kChords, kPluckVoice, kPG, "0 1 2 3 2 1 2 3", 1);
  land1.melody(kTop, kLeadVoice, kLand1, 4);
  land1.bass(kBass, kAcidBass, kPG, kDrive);
  land1.drums(kDrums, kKit, line(kClapAfter, kClapBeat, kClapBeat, kClapBeat));
  land2.broken(kChords, kPluckVoice, kPG, "0 1 2 3 2 1 2 3", 1);
  land2.melody(kTop, kLeadVoice, kLand2, 4);
  land2.bass(kBass, kAcidBass, kPG, kDrive);
  land2.drums(kDrums, kKit, line(kClapBeat, kClapBeat, kClapBeat, kClapBeat));
  add(land1);
  add(land2);
  {
    Score s;
    s.broken(kChords, kPluckVoice, kPG, "0 1 2 3 2 1 2 3", 1);
    s.melody(kTop, kLeadVoice, kLand3, 4);
    s.bass(kBass, kRoundBass, kPG, kLong);
    s.drums(kDrums, kKit, "i.i.i.i.", 0, 32);
    s.hit(32, kDrums, kRiserVoice);
    add(s);
  }
  // The long notes again, now over arpeggios and octaves, with fills.
  {
    Score s;
    s.arpeggio(kChords, kChipVoice, kPG, kDrive, {.octave = 1});
    s.melody(kTop, kLeadVoice, kLand1, 4);
    s.bass(kBass, kAcidBass, kPG, kOctaves);
    s.drums(kDrums, kKit, line(kClapBeat, kClapBeat, kClapBeat, kFillToms));
    add(s);
  }
  {
    Score s;
    s.broken(kChords, kPluckVoice, kPG, "0 2 3 5 3 2 3 5", 1);
    s.melody(kTop, kLeadVoice, kLand2, 4);
    s.bass(kBass, kAcidBass, kPG, kOctaves);
    s.drums(kDrums, kKit, line(kClapBeat, kClapBeat, kClapBeat, kFillSnare));
    add(s);
  }
  {
    Score s;
    s.arpeggio(kChords, kChipVoice, kPG, kLong, {.octave = 1});
    s.melody(kTop, kLeadVoice, kLand3, 4);
    s.bass(kBass, kAcidBass, kPG, kDrive);
    s.drums(kDrums, kKit, line(kClapBeat, kClapBeat, kClapBeat, "k.h.c.h.k.h.c.cc"));
    add(s);
  }
  {
    Score s;
    s.broken(kChords, kPluckVoice, kPG, "0 1 2 3 2 1 2 3", 1, {.bar_count = 3});
    s.hit(48, kChords, kKit.reverse);
    s.melody(kTop, kLeadVoice, kLand4, 4);
    s.bass(kBass, kAcidBass, kPG, kDrive);
    s.drums(kDrums, kKit, line(kClapBeat, kClapBeat, kClapBeat, kClapBeat), 0, 32);
    s.snare_roll(kDrums, kKit.snare, 32);
    add(s);
  }
  // Orders 40-41: the spot-lit logo, a quiet interlude.
  {
    Score s;
    s.pads(kChords, kMajor, kMinor, kLogo);
    s.melody(kTop, kBellVoice, kLogoBell);
    s.bass(kBass, kRoundBass, kLogo, kLong);
    s.drums(kDrums, kKit, line("x.......k.......", "k.......k.......", "k.......k.......",
                               "k.......k......."));
    boom(s);
    add(s);
  }
  {
    Score s;
    s.pads(kChords, kMajor, kMinor, kLogo);
    s.melody(kTop, kChoirVoice, "A4 | C5 | D5 | B4", 16);
    s.bass(kBass, kRoundBass, kLogo, kLong);
    s.drums(kDrums, kKit, "k.......", 0, 32);
    s.snare_roll(kDrums, kKit.snare, 32);
    add(s);
  }
  // Orders 42-47: the three tunnels, dark, with a layer more for each.
  Score tunnel1, tunnel2;
  tunnel1.pads(kChords, kMajor, kMinor, kDark, {}, 4);
  tunnel1.broken(kTop, kPluckVoice, kDark, "0 2 3 2 0 2 3 5", 1);
  tunnel1.bass(kBass, kAcidBass, kDark, kRoll);
  tunnel1.drums(kDrums, kKit, line(kTribalAfter, kTribal, kTribal, kTribal));
  boom(tunnel1);
  add(tunnel1);
  add(tunnel1);
  tunnel2.arpeggio(kChords, kChipVoice, kDark, "x-x-x-x-x-x-x-x-", {.octave = 1});
  for (int bar = 0; bar < 4; ++bar) {
    const int root = kDark[static_cast<std::size_t>(bar)].root;
    for (const int r : {0, 3, 6, 10, 14}) tunnel2.note(bar * kRowsPerBar + r, kTop, kStabVoice, root + 12);
  }
  tunnel2.bass(kBass, kAcidBass, kDark, kRoll);
  tunnel2.drums(kDrums, kKit, line(kFloorAfter, kFloor, kFloor, kFloor));
  boom(tunnel2);
  add(tunnel2);
  add(tunnel2);
  {
    Score s;
    s.arpeggio(kChords, kChipVoice, kDark2, kLong, {.octave = 1});
    s.melody(kTop, kLeadVoice, kTunnel1);
    s.bass(kBass, kAcidBass, kDark2, kRoll);
    s.drums(kDrums, kKit, line(kAfter, kBeat2, kBeat2, kBeat2));
    boom(s);
    add(s);
  }
  {
    Score s;
    s.arpeggio(kChords, kChipVoice, kDark3, kLong, {.octave = 1, .bar_count = 3});
    s.hit(48, kChords, kKit.reverse);
    s.melody(kTop, kLeadVoice, kTunnel2);
    s.bass(kBass, kAcidBass, kDark3, kRoll);
    s.drums(kDrums, kKit, line(kBeat2, kBeat2, kBeat2, kBeat2), 0, 32);
    s.snare_roll(kDrums, kKit.snare, 32);
    add(s);
  }
  // Orders 48-51: the closing lens, the theme a last time with its counter-melody, and the final
  // chord.
  add(lit3);
  add(lit4);
  {
    Score s;
    s.pads(kChords, kMajor, kMinor, kPA);
    s.melody(kTop, kLeadVoice, kThemeB1);
    s.bass(kBass, kAcidBass, kPA, kAcidLine);
    s.drums(kDrums, kKit, line(kBeat2, kBeat2, kBeat2, kFillSnare));
    add(s);
  }
  {
    // The last phrase: a cadence onto A minor at row 32, dying away by row 59, where the
    // program stops the music.
    Score s;
    s.pads(kChords, kMajor, kMinor, kEnd, {.bar_count = 3});
    s.melody(kTop, kLeadVoice, "C5 . . . A4 . C5 D5 | D5 . . . B4 . G4 B4 | A4:48", 2);
    s.bass(kBass, kAcidBass, kEnd, kOff8, {.bar_count = 2});
    s.drums(kDrums, kKit, line(kBeat2, kFillSnare, "x", "."), 0, 33);
    s.hit(32, kBass, kKit.boom);
    int level = 40;
    for (int row = 36; row < 60; row += 4, level -= 6) {
      s.volume(row, kChords, level);
      s.volume(row, kTop, level);
    }
    add(s);
  }
  return orders;
}

// Orders whose tune and chords trade sides: there the line on the chords' channel outweighs the
// tune, and the drums' side would be the louder.
const std::vector<int> kTradedSides = {1, 2, 5, 6, 10, 11, 16, 17, 32, 35};

void trade_sides(std::vector<Pattern>& orders) {
  for (const int o : kTradedSides) {
    Pattern& p = orders.at(static_cast<std::size_t>(o));
    for (int row = 0; row < kRows; ++row) std::swap(p.at(row, kChords), p.at(row, kTop));
  }
}

// How loud each order plays, a share of its written level, with a balance per channel (drums,
// bass, then the two others) where one side would outweigh the other. The sections build: a
// thin first order, a full last; the still picture and the logo are quiet interludes, and the
// tunnels, at full level with the bass pushed, are the climax. Orders that share a pattern are
// listed together.
struct Level {
  std::vector<int> orders;
  int percent;
  std::array<int, kChannels> balance = {100, 100, 100, 100};
};
const std::vector<Level> kLevels = {
    {{1, 2}, 100, {100, 60, 100, 100}},
    {{3, 4, 13, 14}, 85},
    {{5, 6}, 85},
    {{7}, 85},
    {{8}, 90},
    {{9}, 95},
    {{10, 11}, 50, {100, 60, 100, 100}},
    {{12}, 60},
    {{15}, 85},
    {{16, 17}, 90},
    {{18, 19}, 95},
    {{22, 23}, 85},
    {{24}, 90},
    {{26}, 65},
    {{27}, 75},
    {{28, 29, 48, 49}, 90},
    {{32}, 65, {80, 100, 100, 100}},
    {{33}, 75},
    {{34}, 80},
    {{35}, 85, {100, 50, 100, 100}},
    {{36}, 90},
    {{37}, 95},
    {{40, 41}, 50, {100, 60, 100, 100}},
    {{42, 43}, 100, {70, 123, 100, 100}},
    {{44, 45}, 100, {80, 123, 100, 100}},
    {{46, 47}, 100, {100, 123, 100, 100}},
    {{50}, 90},
};

void set_levels(Song& song) {
  for (const Level& l : kLevels) {
    std::array<int, kChannels> percent{};
    for (std::size_t c = 0; c < percent.size(); ++c) percent[c] = l.percent * l.balance[c] / 100;
    mix(song, l.orders, percent);
  }
}

std::int32_t rows_at(int rows, int note) {
  const std::int64_t rate = synth::note_rate_mhz(note);
  const std::int64_t n = (std::int64_t{rows} * kTempo.speed * rate * 25 / kTempo.tempo + 5'000) / 10'000;
  return static_cast<std::int32_t>(n & ~std::int64_t{1});
}

}  // namespace

std::vector<std::uint8_t> compose_module_1() {
  auto orders = per_order();
  trade_sides(orders);
  set_tempo(orders.front(), kTempo);
  Song song = arrange(orders, 44);
  song.title = "halcyone";
  fill_samples(song,
               {make_kick(300, 64, false), make_snare(280, 52, false), make_clap(46),
                make_hat(80, 26, 11, false), make_hat(420, 24, 12, false),
                make_cymbal(rows_at(16, kDrumNote), 36, true, 13),
                make_riser(rows_at(32, kLowNote), 34), make_tom(40), make_boom(60),
                make_stab(44), make_bass(BassKind::acid, 52), make_bass(BassKind::round, 42),
                make_pad(ChordKind::major, 40, 21), make_pad(ChordKind::minor, 40, 22),
                make_strings(38, 23), make_choir(36, 24), make_lead(40, 25), make_chip(21),
                make_pluck(34), make_bell(1'300, 36)},
               kModule1Bytes, [](std::int32_t n) { return make_cymbal(n, 40, false, 14); });
  set_levels(song);
  auto bytes = write_mod(song);
  if (bytes.size() != kModule1Bytes) throw std::logic_error("module 1 missed its size");
  return bytes;
}

}  // namespace halcyone::content
