#pragma once
// Writer for standard 4-channel "M.K." modules: 31 sample slots, a 128-entry order table,
// patterns of 64 rows x 4 channels x 4 bytes, then the 8-bit signed sample data.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace halcyone::content::music {

inline constexpr int kChannels = 4;
inline constexpr int kRows = 64;
inline constexpr int kSampleSlots = 31;
inline constexpr std::size_t kHeaderBytes = 1'084;  // up to and including "M.K."
inline constexpr std::size_t kPatternBytes = kRows * kChannels * 4;
inline constexpr std::size_t kSignatureOffset = 1'080;

// Notes as the tracker names them: 0 = C-1 ... 35 = B-3 (ProTracker's three octaves).
inline constexpr int kNoteCount = 36;
std::uint16_t note_period(int note);  // finetune 0 period of a note
// The note whose period is `period`, or -1 when it is not one of the 36.
int period_note(std::uint16_t period);

struct Cell {
  std::int8_t note = -1;        // -1: none, else 0..35
  std::uint8_t sample = 0;      // 0: none, else 1..31
  std::uint8_t effect = 0;      // 0x0..0xF
  std::uint8_t param = 0;
};

struct Pattern {
  std::array<Cell, kRows * kChannels> cells{};
  Cell& at(int row, int channel) { return cells[static_cast<std::size_t>(row * kChannels + channel)]; }
  const Cell& at(int row, int channel) const {
    return cells[static_cast<std::size_t>(row * kChannels + channel)];
  }
};

struct Sample {
  std::string name;               // up to 22 characters
  std::vector<std::int8_t> data;  // even length, at most 131,070 bytes
  std::int8_t finetune = 0;       // -8..7, in eighths of a semitone
  std::uint8_t volume = 64;       // 0..64
  std::uint32_t loop_start = 0;   // bytes, even
  std::uint32_t loop_length = 0;  // bytes, even; 0 (or 2) for no loop
};

struct Song {
  std::string title;                      // up to 20 characters
  std::array<Sample, kSampleSlots> samples;
  std::vector<std::uint8_t> orders;       // 1..128 pattern numbers
  std::vector<Pattern> patterns;          // as many as the highest order entry + 1
  std::vector<std::uint8_t> trailer;      // bytes after the sample data
};

// Serialises the song. Throws std::invalid_argument when it cannot be written as an "M.K."
// module (odd or oversized sample, loop outside its sample, pattern count not matching the
// orders, a note or sample number out of range).
std::vector<std::uint8_t> write_mod(const Song& song);

// The file size write_mod will produce.
std::size_t mod_size(const Song& song);

}  // namespace halcyone::content::music
