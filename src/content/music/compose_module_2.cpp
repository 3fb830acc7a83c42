// Module 2: the calm piece under the credits, 40 order positions that the player repeats until
// the viewer leaves. D minor with seventh chords; the last order turns on A minor 7 back into the
// first, at the same speed and tempo, so the repeat has no seam.
#include "content/music/arrangement.hpp"
#include "content/music/compose.hpp"
#include "content/music/instruments.hpp"
#include "content/music/mod_writer.hpp"
#include "content/music/score.hpp"

#include <stdexcept>
#include <string>

namespace halcyone::content {
namespace {

using namespace music;

// A tracker tick lasts 2500 / 100 = 25 ms here, so six ticks give the 150 ms row. Four rows make a
// 600 ms beat, and a 64-row pattern lasts 9.6 s.
constexpr Tempo kTempo{6, 100};  // a row every 150 ms: 100 beats a minute
constexpr std::size_t kTrailerBytes = 9;

// Slots count from 1 in the order in which compose_module_2 hands its samples to fill_samples:
// kKick = 1 is make_kick, kPluck = 13 ends the list, and kCymbal = 14 is the sample built by the
// callback. Insert or move an entry in both places, or voices will play the wrong instrument.
enum Slot : std::uint8_t {
  kKick = 1, kBrush, kHat, kShaker, kBass, kPiano, kPadMinor7, kPadMajor7, kStrings, kFlute,
  kBell, kChoir, kPluck, kCymbal,
};

// A tracker channel sounds one note at a time, so the piano plays on kTop while pads or plucks
// hold the chords, and moves to kChords when a melody needs kTop.
constexpr int kDrums = 0, kLow = 1, kChords = 2, kTop = 3;


const Score::Kit kKit = {drum(kKick, kDrumNote),   drum(kBrush, kDrumNote),
                         drum(kBrush, kDrumNote),  drum(kHat, kHatNote),
                         drum(kHat, kHatNote),     drum(kCymbal, kDrumNote),
                         pitched(kPluck, 60),      drum(kCymbal, kDrumNote),
                         drum(kKick, kDrumNote),   drum(kShaker, kHatNote)};
// The base note has to be the pitch the sample was rendered at: make_bass tunes its loop to
// kBaseBass, while the treble instruments below are built around kBaseTreble.
constexpr Voice kBassVoice = pitched(kBass, kBaseBass);
constexpr Voice kPianoVoice = pitched(kPiano, kBaseTreble);
// A pad sample contains a whole chord, so one channel can carry the harmony; the price is a
// separate sample for each chord quality.
constexpr Voice kMinor7 = pitched(kPadMinor7, kBaseTreble);
constexpr Voice kMajor7 = pitched(kPadMajor7, kBaseTreble);
constexpr Voice kStringVoice = pitched(kStrings, kBaseTreble);
constexpr Voice kFluteVoice = pitched(kFlute, kBaseTreble);
constexpr Voice kBellVoice = pitched(kBell, kBaseTreble);
constexpr Voice kChoirVoice = pitched(kChoir, kBaseTreble);
constexpr Voice kPluckVoice = pitched(kPluck, kBaseTreble);

// One character stands for one row, so a bar string must have 16 of them. kEntry is kGroove with
// only its first character changed, for use where a section begins.
constexpr const char* kGroove = "k.h.s.hkk.h.s.h.";
constexpr const char* kGroove2 = "k.z.s.zkk.z.s.zh";
constexpr const char* kEntry = "x.h.s.hkk.h.s.h.";
constexpr const char* kLazy = "k...h...s...h..k";
constexpr const char* kShake = "z.z.z.z.z.z.z.z.";
constexpr const char* kFill = "k.h.s.hkk.s.ssgs";

constexpr const char* kWalk = "x.....x...x.....";
constexpr const char* kWalk2 = "x.....x...o.7...";
constexpr const char* kSteps = "x.......x...5...";
constexpr const char* kHold = "x...............";

// Joins four 16-row bars into a 64-row pattern. The first operand is made a std::string because
// two plain char pointers can't be added.
std::string line(const char* a, const char* b, const char* c, const char* d) {
  return std::string(a) + b + c + d;
}

// Four chords, one for each bar of a pattern. Only minor 7 and major 7 chords appear, since those
// are the two qualities that have a pad sample.
const Bars kQ1 = bars("Dm7 Bbmaj7 Gm7 Am7");
const Bars kQ2 = bars("Dm7 Gm7 Bbmaj7 Am7");
const Bars kQ4 = bars("Gm7 Am7 Dm7 Dm7");
const Bars kQ5 = bars("Fmaj7 Bbmaj7 Gm7 Am7");

// Eight entries a bar at two rows each fill the 16 rows, and four bars fill the pattern.
constexpr const char* kFlute1 =
    "A4 . . . D5 . . E5 | F5 . . . E5 . D5 . | D5 . . . C5 . Bb4 . | A4 . . . ~ ~ ~ ~";
constexpr const char* kFlute2 =
    "A4 . . . D5 . . E5 | F5 . . . A5 . G5 F5 | E5 . . . D5 . C5 . | E5 . . . ~ ~ ~ ~";
constexpr const char* kFlute3 =
    "D5 . . . F5 . . G5 | E5 . . . C5 . . A4 | D5 . . . ~ ~ ~ ~ | ~ ~ ~ ~ - . . .";
constexpr const char* kFlute4 =
    "C5 . . . A4 . C5 . | D5 . . . F5 . . . | G5 . F5 . D5 . Bb4 . | C5 . . . E5 . . .";
constexpr const char* kBell1 =
    "D5 . F5 . A5 . . . | F5 . D5 . A4 . . . | G4 . Bb4 . D5 . . . | E5 . C5 . A4 . . .";
constexpr const char* kBell2 =
    "A5 . . . F5 . D5 . | G5 . . . D5 . Bb4 . | F5 . . . D5 . Bb4 . | C5 . E5 . G5 . E5 .";
// The string lines have four entries a bar and must be played with step 4: 4 x 4 x 4 = 64 rows. At
// step 2 they would cover only half a pattern.
constexpr const char* kStrings1 = "A4 . C5 . | D5 . F5 . | D5 . Bb4 . | C5 . E5 .";
constexpr const char* kStrings2 = "Bb4 . D5 . | C5 . E5 . | F5 . . . | A4 . . .";
constexpr const char* kStrings3 = "F5 . E5 . | D5 . . . | D5 . C5 . | C5 . . .";
constexpr const char* kStrings4 = "A4 . . . | Bb4 . . . | D5 . . . | E5 . . .";

// At step 2 the eight entries span one bar of 16 rows. The plucked chords of the last part use
// step 1, where the same figure takes half a bar.
constexpr const char* kRolling = "0 2 1 3 2 1 3 2";
constexpr const char* kLilting = "0 . 2 3 . 1 . 2";

// Builds the patterns in playing order, one for each order position: 2 + 6 + 8 + 8 + 8 + 8 = 40.
// compose_module_2 relies on both that count and the positions, because it names the last order
// and the quiet ones by index.
std::vector<Pattern> per_order() {
  std::vector<Pattern> orders;
  // Copies the pattern out of the score, so it has to be the last call in a block; anything
  // written to the score afterwards is lost.
  const auto add = [&](Score& s) { orders.push_back(s.pattern); };
  // The major voice goes before the minor one here, the reverse of their slot order.
  const auto pads = [](Score& s, const Bars& b) { s.pads(kChords, kMajor7, kMinor7, b); };

  // Orders 0-7: electric piano over pads, then the flute's tune and the bell's answer.
  {
    Score s;
    pads(s, kQ1);
    s.broken(kTop, kPianoVoice, kQ1, kRolling, 2);
    s.bass(kLow, kBassVoice, kQ1, kWalk);
    s.drums(kDrums, kKit, line(kEntry, kGroove, kGroove, kGroove));
    add(s);
  }
  {
    Score s;
    pads(s, kQ1);
    s.broken(kTop, kPianoVoice, kQ1, kLilting, 2);
    s.bass(kLow, kBassVoice, kQ1, kWalk);
    s.drums(kDrums, kKit, line(kGroove2, kGroove, kGroove2, kFill));
    add(s);
  }
  const struct {
    const Bars* chords;
    const char* tune;
    const Voice* voice;
    const char* bass;
  } first_part[] = {{&kQ1, kFlute1, &kFluteVoice, kWalk}, {&kQ1, kFlute2, &kFluteVoice, kWalk2},
                    {&kQ4, kFlute3, &kFluteVoice, kSteps}, {&kQ5, kFlute4, &kFluteVoice, kWalk2},
                    {&kQ1, kBell1, &kBellVoice, kWalk},    {&kQ2, kBell2, &kBellVoice, kWalk2}};
  for (std::size_t i = 0; i < std::size(first_part); ++i) {
    const auto& p = first_part[i];
    Score s;
    // With the tune on kTop, the piano's broken chords take the place of the pads on kChords. Even
    // rows of the table roll and odd rows lilt.
    s.broken(kChords, kPianoVoice, *p.chords, i % 2 ? kLilting : kRolling, 2);
    s.melody(kTop, *p.voice, p.tune);
    s.bass(kLow, kBassVoice, *p.chords, p.bass);
    const bool last = i + 1 == std::size(first_part);
    s.drums(kDrums, kKit, line(kGroove, kGroove2, kGroove, last ? kFill : kGroove2));
    add(s);
  }
  // Orders 8-15: strings sing over the piano.
  const struct {
    const Bars* chords;
    const char* tune;
    int step;
  } strings_part[] = {{&kQ5, kStrings1, 4}, {&kQ4, kStrings2, 4}, {&kQ1, kStrings3, 4},
                      {&kQ2, kStrings4, 4}, {&kQ5, kStrings1, 4}, {&kQ4, kFlute3, 2},
                      {&kQ1, kStrings3, 4}, {&kQ2, kBell2, 2}};
  for (std::size_t i = 0; i < std::size(strings_part); ++i) {
    const auto& p = strings_part[i];
    Score s;
    s.broken(kChords, kPianoVoice, *p.chords, i == 6 ? kLilting : kRolling, 2);
    // The step doubles as the choice of voice: 4 means strings, and the two rows with step 2 are
    // told apart by index, 5 for the flute and 7 for the bell. Reordering the table means changing
    // these indices too.
    const Voice& voice = p.step == 4 ? kStringVoice : (i == 5 ? kFluteVoice : kBellVoice);
    s.melody(kTop, voice, p.tune, p.step);
    s.bass(kLow, kBassVoice, *p.chords, i % 2 ? kSteps : kWalk);
    // Rows 0 and 4, which are orders 8 and 12, open with the entry bar.
    const char* first = i % 4 == 0 ? kEntry : kGroove;
    s.drums(kDrums, kKit, line(first, kGroove, kGroove2, i == 7 ? kFill : kGroove));
    add(s);
  }
  // Orders 16-23: a quiet middle, choir and bells over the shaker, the beat coming back.
  {
    Score s;
    pads(s, kQ1);
    // One note a bar, each entry lasting 16 rows.
    s.melody(kTop, kChoirVoice, "D5 | D5 | D5 | C5", 16);
    s.bass(kLow, kBassVoice, kQ1, kHold);
    s.drums(kDrums, kKit, kShake);
    // drums has already filled row 0 of this channel from kShake, so the crash is placed after it.
    s.hit(0, kDrums, kKit.crash);
    add(s);
  }
  {
    Score s;
    pads(s, kQ1);
    s.broken(kTop, kBellVoice, kQ1, "3 . 2 . 4 . 2 1", 2);
    s.bass(kLow, kBassVoice, kQ1, kHold);
    s.drums(kDrums, kKit, kShake);
    add(s);
  }
  {
    Score s;
    pads(s, kQ4);
    s.melody(kTop, kChoirVoice, "Bb4 | C5 | A4 | A4", 16);
    s.bass(kLow, kBassVoice, kQ4, kHold);
    s.drums(kDrums, kKit, kShake);
    add(s);
  }
  {
    Score s;
    pads(s, kQ5);
    s.melody(kTop, kBellVoice, kBell1, 2, 0, 0);
    s.bass(kLow, kBassVoice, kQ5, kHold);
    // The last bar keeps the shaker for eight rows, then changes to the kick's letter to lead into
    // kLazy in the next order.
    s.drums(kDrums, kKit, line(kShake, kShake, kShake, "z.z.z.z.k...k.k."));
    add(s);
  }
  {
    Score s;
    pads(s, kQ1);
    s.broken(kTop, kPianoVoice, kQ1, kLilting, 2);
    s.bass(kLow, kBassVoice, kQ1, kSteps);
    s.drums(kDrums, kKit, kLazy);
    add(s);
  }
  {
    Score s;
    // The flute returns in this order, so the piano leaves kTop and replaces the pads.
    s.broken(kChords, kPianoVoice, kQ2, kLilting, 2);
    s.melody(kTop, kFluteVoice, kFlute2);
    s.bass(kLow, kBassVoice, kQ2, kSteps);
    s.drums(kDrums, kKit, kLazy);
    add(s);
  }
  {
    Score s;
    s.broken(kChords, kPianoVoice, kQ4, kRolling, 2);
    s.melody(kTop, kStringVoice, kStrings2, 4);
    s.bass(kLow, kBassVoice, kQ4, kWalk);
    s.drums(kDrums, kKit, line(kGroove, kGroove2, kGroove, kGroove2));
    add(s);
  }
  {
    Score s;
    s.broken(kChords, kPianoVoice, kQ5, kRolling, 2);
    s.melody(kTop, kStringVoice, kStrings1, 4);
    s.bass(kLow, kBassVoice, kQ5, kWalk2);
    s.drums(kDrums, kKit, line(kGroove, kGroove2, kGroove, kFill));
    add(s);
  }
  // Orders 24-31: the flute's tune again, over pads this time.
  const struct {
    const Bars* chords;
    const char* tune;
    const Voice* voice;
    int step;
  } second_part[] = {{&kQ1, kFlute1, &kFluteVoice, 2},  {&kQ1, kFlute2, &kFluteVoice, 2},
                     {&kQ4, kFlute3, &kFluteVoice, 2},  {&kQ5, kFlute4, &kFluteVoice, 2},
                     {&kQ1, kBell1, &kBellVoice, 2},    {&kQ2, kBell2, &kBellVoice, 2},
                     {&kQ4, kStrings2, &kStringVoice, 4}, {&kQ5, kStrings1, &kStringVoice, 4}};
  for (std::size_t i = 0; i < std::size(second_part); ++i) {
    const auto& p = second_part[i];
    Score s;
    pads(s, *p.chords);
    s.melody(kTop, *p.voice, p.tune, p.step);
    s.bass(kLow, kBassVoice, *p.chords, i % 2 ? kWalk2 : kWalk);
    const char* first = i == 0 ? kEntry : kGroove2;
    s.drums(kDrums, kKit, line(first, kGroove2, kGroove2, i == 7 ? kFill : kGroove));
    add(s);
  }
  // Orders 32-39: plucked chords under the last verse; the last bar turns back to the start.
  const struct {
    const Bars* chords;
    const char* tune;
    const Voice* voice;
    int step;
  } last_part[] = {{&kQ1, nullptr, nullptr, 0},          {&kQ1, kFlute1, &kFluteVoice, 2},
                   {&kQ2, kBell2, &kBellVoice, 2},        {&kQ4, kFlute3, &kFluteVoice, 2},
                   {&kQ5, kStrings1, &kStringVoice, 4},   {&kQ1, kStrings3, &kStringVoice, 4},
                   {&kQ4, kStrings2, &kStringVoice, 4},   {&kQ5, kFlute4, &kFluteVoice, 2}};
  for (std::size_t i = 0; i < std::size(last_part); ++i) {
    const auto& p = last_part[i];
    Score s;
    s.broken(kChords, kPluckVoice, *p.chords, kRolling, 1);
    // The first row of the table has neither tune nor voice. This test keeps its null voice from
    // being dereferenced and gives kTop to the piano instead.
    if (p.tune != nullptr) {
      s.melody(kTop, *p.voice, p.tune, p.step);
    } else {
      s.broken(kTop, kPianoVoice, *p.chords, kLilting, 2);
    }
    s.bass(kLow, kBassVoice, *p.chords, i % 2 ? kSteps : kWalk);
    const char* first = i == 0 ? kEntry : kGroove;
    s.drums(kDrums, kKit, line(first, kGroove, kGroove2, i == 7 ? kFill : kGroove));
    add(s);
  }
  return orders;
}

}  // namespace

// Turns the patterns into a finished module: arrange makes the song, fill_samples adds the
// instruments, soften lowers the middle, and write_mod produces the bytes. The result has exactly
// kModule2Bytes bytes, or std::logic_error is thrown.
std::vector<std::uint8_t> compose_module_2() {
  auto orders = per_order();
  // The tempo is written into the first pattern before arrange takes the patterns. Without it a
  // player would start at the format's usual 125, with rows of 120 ms.
  set_tempo(orders.front(), kTempo);
  // 39 is the index of the last order, 40 - 1, and must follow any change in the number of
  // patterns.
  Song song = arrange(orders, 39);
  song.title = "halcyone credits";
  song.trailer.assign(kTrailerBytes, 0);
  // The list must match Slot entry by entry. The cymbal comes as a function of its length, so that
  // its size can be chosen to bring the module to kModule2Bytes.
  fill_samples(song,
               {make_kick(350, 50, true), make_snare(200, 44, true), make_hat(80, 22, 31, false),
                make_hat(120, 20, 32, true), make_bass(BassKind::round, 30), make_epiano(32),
                make_pad(ChordKind::minor7, 34, 41), make_pad(ChordKind::major7, 34, 42),
                make_strings(36, 43), make_flute(28), make_bell(1'300, 36), make_choir(34, 44),
                make_pluck(28)},
               kModule2Bytes, [](std::int32_t n) { return make_cymbal(n, 30, false, 45); });
  // The quiet middle, before the beat comes back, lies well below the verses.
  soften(song, {16, 17, 18, 19}, 65);
  auto bytes = write_mod(song);
  // The size is a fixed promise to the rest of the program, so a mismatch stops here instead of
  // returning a module of another length.
  if (bytes.size() != kModule2Bytes) throw std::logic_error("module 2 missed its size");
  return bytes;
}

}  // namespace halcyone::content
