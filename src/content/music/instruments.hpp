#pragma once
// The instruments of both modules, synthesised into 8-bit samples. Drums and effects are meant
// for one tracker note (`kDrumNote`, `kHatNote`, `kLowNote`); pitched instruments sound their
// base note (`kBaseTreble` or `kBaseBass`) when played at C-2, so that a tune in MIDI numbers
// maps onto tracker notes by a fixed offset per instrument.
#include <cstdint>

#include "content/music/mod_writer.hpp"

namespace halcyone::content::music {

inline constexpr int kLowNote = 12;   // C-2: low drums, effects and every pitched instrument
inline constexpr int kDrumNote = 24;  // C-3: kick, snare, clap, cymbals
inline constexpr int kHatNote = 34;   // A#-3: hi-hats and shakers
inline constexpr int kBaseTreble = 60;  // MIDI note at C-2 of chords, leads, bells
inline constexpr int kBaseBass = 36;    // MIDI note at C-2 of the basses

// Durations in milliseconds; the cymbal and the riser take their length in samples at the rate
// of their note, so that they can fill a sample budget or last a number of rows exactly.
Sample make_kick(std::int32_t ms, std::uint8_t volume, bool soft);
Sample make_snare(std::int32_t ms, std::uint8_t volume, bool brushed);
Sample make_clap(std::uint8_t volume);
Sample make_hat(std::int32_t ms, std::uint8_t volume, std::uint32_t seed, bool shaker);
Sample make_cymbal(std::int32_t length, std::uint8_t volume, bool reversed, std::uint32_t seed);
Sample make_riser(std::int32_t length, std::uint8_t volume);
Sample make_tom(std::uint8_t volume);
Sample make_boom(std::uint8_t volume);
Sample make_stab(std::uint8_t volume);
Sample make_bell(std::int32_t ms, std::uint8_t volume);
Sample make_pluck(std::uint8_t volume);
Sample make_epiano(std::uint8_t volume);

enum class BassKind { acid, round };
Sample make_bass(BassKind kind, std::uint8_t volume);

// Chords as pre-mixed samples: the intervals above the root, in semitones.
enum class ChordKind { major, minor, major7, minor7 };
Sample make_pad(ChordKind kind, std::uint8_t volume, std::uint32_t seed);
Sample make_strings(std::uint8_t volume, std::uint32_t seed);
Sample make_choir(std::uint8_t volume, std::uint32_t seed);
Sample make_lead(std::uint8_t volume, std::uint32_t seed);
Sample make_flute(std::uint8_t volume);
Sample make_chip(std::uint8_t volume);

}  // namespace halcyone::content::music
