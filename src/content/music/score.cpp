/*
 * Compiles short text notations into the cells of one tracker pattern. The part-writing methods
 * split their text into tokens or characters, turn these into pitches, hits or silences, and pass
 * them to note, hit or effect, which write the cells. Chords parsed by bars are shared by the
 * bass, pad, arpeggio and broken-chord parts. The pattern is the only state: calls add up, and
 * where two write the same cell the later one wins, so their order matters.
 */
#include "content/music/score.hpp"

#include "content/music/instruments.hpp"

#include <stdexcept>
#include <string>

namespace halcyone::content::music {
namespace {

constexpr std::uint8_t kArpeggio = 0x0;
constexpr std::uint8_t kSlide = 0x3;
constexpr std::uint8_t kVibrato = 0x4;
constexpr std::uint8_t kVolume = 0xC;
constexpr std::uint8_t kSlideSpeed = 0x18;
constexpr std::uint8_t kVibratoShape = 0x44;

std::vector<std::string_view> tokens(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '|' || text[i] == '\n')) ++i;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '|' && text[j] != '\n') ++j;
    if (j > i) out.push_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

int pitch_class(char letter) {
  switch (letter) {
    case 'C': return 0;
    case 'D': return 2;
    case 'E': return 4;
    case 'F': return 5;
    case 'G': return 7;
    case 'A': return 9;
    case 'B': return 11;
    default: throw std::invalid_argument("not a note letter");
  }
}

// Tones of the chord above its root, one octave's worth.
std::vector<int> chord_tones(const Chord& c) {
  std::vector<int> t = {0, c.minor ? 3 : 4, 7};
  if (c.seventh) t.push_back(c.minor ? 10 : 11);
  return t;
}

// Indices past the last tone climb by octaves: index 3 is the octave on a triad but the seventh on
// a seventh chord, whose octave is index 4. `index` must not be negative.
int chord_tone(const Chord& c, int index) {
  const auto t = chord_tones(c);
  const int n = static_cast<int>(t.size());
  return c.root + t[static_cast<std::size_t>(index % n)] + 12 * (index / n);
}

// The bass register: roots from E1 to D#2.
int bass_root(const Chord& c) { return 28 + (c.root % 12 - 4 + 12) % 12; }

// Wraps `row` so that the text repeats; the text needs at least one character, as its size is the
// divisor.
char at(std::string_view rhythm, int row) {
  return rhythm[static_cast<std::size_t>(row) % rhythm.size()];
}

}  // namespace

// With base 60, A4 (69) becomes 69 - 60 + 12 = 21, and the playable range is 48 to 83. An
// unpitched voice, with base -1, is refused whatever the note.
int tracker_note(const Voice& voice, int midi) {
  const int note = midi - voice.base_midi + kLowNote;
  if (voice.base_midi < 0 || note < 0 || note >= kNoteCount) {
    throw std::invalid_argument("note outside the tracker's three octaves: " + std::to_string(midi));
  }
  return note;
}

int midi_of(std::string_view name) {
  if (name.size() < 2) throw std::invalid_argument("note name");
  int pc = pitch_class(name[0]);
  std::size_t i = 1;
  if (name[i] == '#') {
    ++pc;
    ++i;
  } else if (name[i] == 'b') {
    --pc;
    ++i;
  }
  if (i + 1 != name.size() || name[i] < '0' || name[i] > '9') {
    throw std::invalid_argument("note name: " + std::string(name));
  }
  // C4 is 12 * (4 + 1) = 60. The accidental is not wrapped, so "Cb4" gives 59, the same as B3.
  return 12 * (name[i] - '0' + 1) + pc;
}

Bars bars(std::string_view text) {
  const auto t = tokens(text);
  if (t.size() != 4) throw std::invalid_argument("four chords to a pattern");
  Bars out{};
  for (std::size_t b = 0; b < 4; ++b) {
    std::string_view s = t[b];
    int pc = pitch_class(s[0]);
    std::size_t i = 1;
    if (i < s.size() && s[i] == '#') pc += 1, ++i;
    else if (i < s.size() && s[i] == 'b') pc -= 1, ++i;
    const std::string_view rest = s.substr(i);
    Chord c;
    c.minor = rest == "m" || rest == "m7";
    c.seventh = rest == "m7" || rest == "maj7";
    if (!(rest.empty() || c.minor || rest == "maj7")) {
      throw std::invalid_argument("chord: " + std::string(s));
    }
    // Adding 12 first keeps the -1 of Cb from going negative; the second wrap counts from E,
    // giving roots 52 to 63. A is 9, so 52 + 5 = 57; C is 0, so 52 + 8 = 60.
    c.root = 52 + ((pc + 12) % 12 - 4 + 12) % 12;
    out[b] = c;
  }
  return out;
}

void Score::note(int row, int channel, const Voice& voice, int midi, int volume) {
  auto& c = pattern.at(row, channel);
  // Replaces the whole cell, clearing any earlier effect, so an effect for this note has to be
  // written afterwards. Without a volume the effect column stays empty and the sample's own volume
  // applies.
  c = Cell{static_cast<std::int8_t>(tracker_note(voice, midi)), voice.slot, 0, 0};
  if (volume != kNoVolume) {
    c.effect = kVolume;
    c.param = static_cast<std::uint8_t>(volume);
  }
}

void Score::hit(int row, int channel, const Voice& voice, int volume) {
  auto& c = pattern.at(row, channel);
  c = Cell{static_cast<std::int8_t>(voice.fixed_note), voice.slot, 0, 0};
  if (volume != kNoVolume) {
    c.effect = kVolume;
    c.param = static_cast<std::uint8_t>(volume);
  }
}

// Keeps the note and sample already in the cell. A cell has one effect slot, so this also replaces
// a volume set by note or hit.
void Score::effect(int row, int channel, std::uint8_t effect, std::uint8_t param) {
  auto& c = pattern.at(row, channel);
  c.effect = effect;
  c.param = param;
}

void Score::melody(int channel, const Voice& voice, std::string_view text, int step,
                   int first_row, int transpose) {
  int row = first_row;
  for (auto t : tokens(text)) {
    if (row >= kRows) throw std::invalid_argument("melody longer than the pattern");
    if (t == "-") {
      volume(row, channel, 0);
    } else if (t == "~") {
      for (int r = row; r < row + step && r < kRows; ++r) effect(r, channel, kVibrato, kVibratoShape);
    } else if (t != ".") {
      int vol = kNoVolume;
      if (const auto colon = t.find(':'); colon != std::string_view::npos) {
        vol = std::stoi(std::string(t.substr(colon + 1)));
        t = t.substr(0, colon);
      }
      const bool slide = t[0] == '^';
      if (slide) t = t.substr(1);
      note(row, channel, voice, midi_of(t) + transpose, vol);
      if (slide) {
        auto& c = pattern.at(row, channel);
        // Without a sample number the slide bends the sounding note to the new pitch and does not
        // reset its volume.
        c.sample = 0;
        c.effect = kSlide;
        c.param = kSlideSpeed;
        // Parameter 0 repeats the last slide speed, so the glide goes on through the step's
        // remaining rows, up to the pattern's end.
        for (int r = row + 1; r < row + step && r < kRows; ++r) effect(r, channel, kSlide, 0);
      }
    }
    row += step;
  }
}

void Score::drums(int channel, const Kit& kit, std::string_view text, int first_row, int rows) {
  // Separators take no row, so they are removed before the text is indexed by row.
  std::string clean;
  for (const char ch : text) {
    if (ch != ' ' && ch != '|') clean.push_back(ch);
  }
  for (int i = 0; i < rows && first_row + i < kRows; ++i) {
    const int row = first_row + i;
    switch (at(clean, i)) {
      case 'k': hit(row, channel, kit.kick); break;
      case 's': hit(row, channel, kit.snare); break;
      case 'g': hit(row, channel, kit.snare, 18); break;
      case 'c': hit(row, channel, kit.clap); break;
      case 'h': hit(row, channel, kit.hat); break;
      case 'i': hit(row, channel, kit.hat, 14); break;
      case 'o': hit(row, channel, kit.open_hat); break;
      case 'x': hit(row, channel, kit.crash); break;
      case 'r': hit(row, channel, kit.reverse); break;
      case 'b': hit(row, channel, kit.boom); break;
      case 'z': hit(row, channel, kit.shaker); break;
      // The toms are one sample at four pitches: 5 semitones down, its base note, then 5 and 9 up.
      // kit.tom therefore has to be a pitched voice.
      case 't': note(row, channel, kit.tom, kit.tom.base_midi - 5); break;
      case 'm': note(row, channel, kit.tom, kit.tom.base_midi); break;
      case 'u': note(row, channel, kit.tom, kit.tom.base_midi + 5); break;
      case 'U': note(row, channel, kit.tom, kit.tom.base_midi + 9); break;
      case '-': volume(row, channel, 0); break;
      case '.': break;
      default: throw std::invalid_argument("drum line");
    }
  }
}

// The rhythm restarts at each bar: eight characters play twice, six play twice and then their
// first four. Spaces are not skipped here. The bars chosen must lie within 0..3, since they index
// `chords` directly.
void Score::bass(int channel, const Voice& voice, const Bars& chords, std::string_view rhythm,
                 const Part& part) {
  const int vol = part.volume;
  for (int b = part.first_bar; b < part.first_bar + part.bar_count; ++b) {
    const Chord& c = chords[static_cast<std::size_t>(b)];
    const int root = bass_root(c) + 12 * part.octave;
    for (int i = 0; i < kRowsPerBar; ++i) {
      const int row = b * kRowsPerBar + i;
      switch (at(rhythm, i)) {
        case 'x': note(row, channel, voice, root, vol); break;
        case 'o': note(row, channel, voice, root + 12, vol); break;
        case '5': note(row, channel, voice, root + 7, vol); break;
        case '3': note(row, channel, voice, root + (c.minor ? 3 : 4), vol); break;
        case '7': note(row, channel, voice, root + (c.minor ? 10 : 11), vol); break;
        case '-': volume(row, channel, 0); break;
        case '.': break;
        default: throw std::invalid_argument("bass line");
      }
    }
  }
}

void Score::pads(int channel, const Voice& major, const Voice& minor, const Bars& chords,
                 const Part& part, int rows) {
  for (int b = part.first_bar; b < part.first_bar + part.bar_count; ++b) {
    const Chord& c = chords[static_cast<std::size_t>(b)];
    // A chord held over from the bar before rings on instead of swelling up again.
    const bool tied = rows == kRowsPerBar && b > part.first_bar &&
                      chords[static_cast<std::size_t>(b - 1)].root == c.root &&
                      chords[static_cast<std::size_t>(b - 1)].minor == c.minor;
    // The test ignores the seventh, so Am7 after Am is held as well.
    if (tied) continue;
    // `rows` must be positive or the loop would not advance; 8 strikes twice a bar.
    for (int r = 0; r < kRowsPerBar; r += rows) {
      note(b * kRowsPerBar + r, channel, c.minor ? minor : major, c.root + 12 * part.octave,
           part.volume);
    }
  }
}

void Score::arpeggio(int channel, const Voice& voice, const Bars& chords, std::string_view rhythm,
                     const Part& part) {
  for (int b = part.first_bar; b < part.first_bar + part.bar_count; ++b) {
    const Chord& c = chords[static_cast<std::size_t>(b)];
    // One hex digit per added tone, in semitones above the note: 3 and 7 for minor, 4 and 7 for
    // major.
    const auto param = static_cast<std::uint8_t>(c.minor ? 0x37 : 0x47);
    for (int i = 0; i < kRowsPerBar; ++i) {
      const int row = b * kRowsPerBar + i;
      const char r = at(rhythm, i);
      if (r == '-') {
        volume(row, channel, 0);
        continue;
      }
      if (r == 'x') note(row, channel, voice, c.root + 12 * part.octave, part.volume);
      // Follows note, which would clear it, and runs on held rows too, as the arpeggio sounds only
      // on rows that carry it.
      effect(row, channel, kArpeggio, param);
    }
  }
}

void Score::broken(int channel, const Voice& voice, const Bars& chords, std::string_view shape,
                   int step, const Part& part) {
  const auto t = tokens(shape);
  for (int b = part.first_bar; b < part.first_bar + part.bar_count; ++b) {
    const Chord& c = chords[static_cast<std::size_t>(b)];
    // Am with the shape "0 1 2 3" and step 2 plays 57, 60, 64, 69 on rows 0, 2, 4, 6 of the bar,
    // then again from row 8. The shape needs at least one token.
    for (int i = 0; i * step < kRowsPerBar; ++i) {
      const auto s = t[static_cast<std::size_t>(i) % t.size()];
      if (s == ".") continue;
      if (s == "-") {
        volume(b * kRowsPerBar + i * step, channel, 0);
        continue;
      }
      const int index = std::stoi(std::string(s));
      note(b * kRowsPerBar + i * step, channel, voice, chord_tone(c, index) + 12 * part.octave,
           part.volume);
    }
  }
}

void Score::snare_roll(int channel, const Voice& snare, int first_row, int from_volume,
                       int to_volume) {
  const int span = kRows - first_row;
  for (int row = first_row; row < kRows;) {
    const int done = row - first_row;
    // The ramp ends at to_volume on the last row. Starting at row 48 with volumes 16 to 64, row 56
    // gets 16 + 48 * 8 / 15 = 41. The max avoids a division by zero when the roll starts on row
    // 63.
    hit(row, channel, snare, from_volume + (to_volume - from_volume) * done / std::max(span - 1, 1));
    // Quarter notes, then eighths, then sixteenths over the last third.
    row += done < span / 3 ? 4 : (done < 2 * span / 3 ? 2 : 1);
  }
}

}  // namespace halcyone::content::music
