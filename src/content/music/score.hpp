#pragma once
// Writing patterns from short texts: melodies, drum lines, bass lines over chords, pads and
// arpeggios, with MIDI note numbers mapped onto the tracker notes of each instrument.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "content/music/instruments.hpp"
#include "content/music/mod_writer.hpp"

namespace halcyone::content::music {

// An instrument as the score plays it.
struct Voice {
  std::uint8_t slot = 0;  // 1..31
  int base_midi = -1;     // MIDI note heard at tracker C-2; -1: unpitched
  int fixed_note = 12;    // the tracker note of an unpitched voice
};

// An unpitched voice that always plays `note`, and a pitched one that hears `base` at C-2.
constexpr Voice drum(std::uint8_t slot, int note) { return {slot, -1, note}; }
constexpr Voice pitched(std::uint8_t slot, int base) { return {slot, base, kLowNote}; }

// Tracker note of `midi` on a pitched voice; throws when it falls outside C-1..B-3.
int tracker_note(const Voice& voice, int midi);
// MIDI number of a name such as "A4", "C#5", "Bb3" (C4 = 60); throws on anything else.
int midi_of(std::string_view name);

struct Chord {
  int root = 57;  // MIDI of the root in the pad register
  bool minor = true;
  bool seventh = false;
};
// A chord per bar (16 rows), four bars to a pattern.
using Bars = std::array<Chord, 4>;
// Parses "Am F C G" (roots placed from E3 up to D#4; "m" minor, "7" seventh: "Am7", "F7").
Bars bars(std::string_view text);

inline constexpr int kRowsPerBar = 16;
inline constexpr int kNoVolume = -1;

// How a part over the chords plays: octaves above its voice's register, its volume, and the bars
// of the pattern it fills. Designated initialisers name what differs: {.octave = 1},
// {.bar_count = 3}.
struct Part {
  int octave = 0;
  int volume = kNoVolume;
  int first_bar = 0;
  int bar_count = 4;
};

class Score {
 public:
  Pattern pattern;

  void note(int row, int channel, const Voice& voice, int midi, int volume = kNoVolume);
  void hit(int row, int channel, const Voice& voice, int volume = kNoVolume);
  void effect(int row, int channel, std::uint8_t effect, std::uint8_t param);
  void volume(int row, int channel, int volume) { effect(row, channel, 0xC, static_cast<std::uint8_t>(volume)); }

  // Tokens a `step` rows apart: a note name ("A4"), "." (hold), "-" (silence it), "~" (hold with
  // vibrato), "^A4" (slide to the note), "A4:40" (with a volume). "|" is ignored.
  void melody(int channel, const Voice& voice, std::string_view text, int step = 2,
              int first_row = 0, int transpose = 0);
  // One character a row, for the kit below; the text repeats to fill `rows` rows.
  struct Kit {
    Voice kick, snare, clap, hat, open_hat, crash, tom, reverse, boom, shaker;
  };
  void drums(int channel, const Kit& kit, std::string_view text, int first_row = 0,
             int rows = kRows);
  // A line over the chords: "x" root, "o" octave, "5" fifth, "3" third, "7" seventh, "." hold,
  // "-" silence; one character a row, repeated over each bar.
  void bass(int channel, const Voice& voice, const Bars& chords, std::string_view rhythm,
            const Part& part = {});
  // One chord sample per bar (the sample chosen by the chord's quality; a chord repeated from
  // the bar before is held), or one every `rows` rows when that is less than a bar.
  void pads(int channel, const Voice& major, const Voice& minor, const Bars& chords,
            const Part& part = {}, int rows = kRowsPerBar);
  // Arpeggio (0xy) on every row over the chords; the note is struck where the rhythm has "x"
  // and silenced at "-".
  void arpeggio(int channel, const Voice& voice, const Bars& chords, std::string_view rhythm,
                const Part& part = {});
  // Broken chords: indices into the chord's tones (0 root, 1 third, 2 fifth, 3 octave, ...)
  // one a `step` rows, "." for a rest; repeated over each bar.
  void broken(int channel, const Voice& voice, const Bars& chords, std::string_view shape,
              int step, const Part& part = {});
  // Snares from `first_row` to the pattern's end, from one every four rows to one every row,
  // growing louder.
  void snare_roll(int channel, const Voice& snare, int first_row, int from_volume = 16,
                  int to_volume = 64);
};

}  // namespace halcyone::content::music
