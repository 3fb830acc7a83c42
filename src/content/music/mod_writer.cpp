/*
 * Turns a Song held in memory into the bytes of a four-channel module, and converts between note
 * numbers and the periods stored in pattern cells. write_mod first has check_song reject input
 * that the format's fixed fields cannot hold, then reserves mod_size bytes and appends header,
 * order table, signature, patterns, sample data and trailer. No offsets are recorded, so the
 * sequence of appends is itself the layout. No state is kept between calls.
 */
#include "content/music/mod_writer.hpp"

#include <algorithm>
#include <stdexcept>

namespace halcyone::content::music {
namespace {

constexpr std::array<std::uint16_t, kNoteCount> kPeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,  // C-1 .. B-1
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,  // C-2 .. B-2
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,  // C-3 .. B-3
};

// The header stores a sample's length as a 16-bit count of two-byte words, hence at most 65,535
// words.
constexpr std::size_t kMaxSampleBytes = 65'535 * 2;

void put_be16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

// Pads with zero bytes to exactly `width` and would cut longer text, so the fields after it keep
// their offsets.
void put_text(std::vector<std::uint8_t>& out, const std::string& text, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
  }
}

void check(bool condition, const char* what) {
  if (!condition) throw std::invalid_argument(what);
}

void check_song(const Song& song) {
  check(song.title.size() <= 20, "title longer than 20 characters");
  // Has to come before the next line: on an empty table max_element returns end(), which must not
  // be dereferenced.
  check(!song.orders.empty() && song.orders.size() <= 128, "order count outside 1..128");
  const auto highest = *std::max_element(song.orders.begin(), song.orders.end());
  check(song.patterns.size() == static_cast<std::size_t>(highest) + 1,
        "pattern count does not match the order table");
  for (const auto& s : song.samples) {
    check(s.name.size() <= 22, "sample name longer than 22 characters");
    check(s.data.size() % 2 == 0 && s.data.size() <= kMaxSampleBytes, "sample length");
    check(s.finetune >= -8 && s.finetune <= 7, "finetune outside -8..7");
    check(s.volume <= 64, "volume above 64");
    check(s.loop_start % 2 == 0 && s.loop_length % 2 == 0, "odd loop");
    if (s.loop_length > 2) {
      check(s.loop_start + s.loop_length <= s.data.size(), "loop outside its sample");
    }
  }
  for (const auto& p : song.patterns) {
    for (const auto& c : p.cells) {
      check(c.note >= -1 && c.note < kNoteCount, "note out of range");
      check(c.sample <= kSampleSlots, "sample number out of range");
      check(c.effect <= 0xF, "effect out of range");
    }
  }
}

}  // namespace

std::uint16_t note_period(int note) {
  if (note < 0 || note >= kNoteCount) throw std::invalid_argument("note out of range");
  return kPeriods[static_cast<std::size_t>(note)];
}

// Matches exactly, without rounding to the nearest period; 0, written for a cell without a note,
// gives -1.
int period_note(std::uint16_t period) {
  const auto it = std::find(kPeriods.begin(), kPeriods.end(), period);
  return it == kPeriods.end() ? -1 : static_cast<int>(it - kPeriods.begin());
}

std::size_t mod_size(const Song& song) {
  std::size_t size = kHeaderBytes + song.patterns.size() * kPatternBytes + song.trailer.size();
  for (const auto& s : song.samples) size += s.data.size();
  return size;
}

std::vector<std::uint8_t> write_mod(const Song& song) {
  check_song(song);
  std::vector<std::uint8_t> out;
  out.reserve(mod_size(song));
  put_text(out, song.title, 20);
  for (const auto& s : song.samples) {
    put_text(out, s.name, 22);
    put_be16(out, static_cast<std::uint32_t>(s.data.size() / 2));
    // The signed value becomes a four-bit two's complement nibble: -1 is written as 0x0F, -8 as
    // 0x08.
    out.push_back(static_cast<std::uint8_t>(s.finetune & 0x0F));
    out.push_back(s.volume);
    // Offsets go out in words. An unlooped sample gets start 0 and length 1, the two-byte loop
    // that players take as none.
    const bool looped = s.loop_length > 2;
    put_be16(out, looped ? s.loop_start / 2 : 0);
    put_be16(out, looped ? s.loop_length / 2 : 1);
  }
  out.push_back(static_cast<std::uint8_t>(song.orders.size()));
  out.push_back(127);
  for (std::size_t i = 0; i < 128; ++i) out.push_back(i < song.orders.size() ? song.orders[i] : 0);
  out.insert(out.end(), {'M', '.', 'K', '.'});
  for (const auto& p : song.patterns) {
    for (const auto& c : p.cells) {
      const std::uint16_t period = c.note < 0 ? 0 : note_period(c.note);
      // The sample number is split around the period: note 0 (period 856, 0x358) with sample 17
      // and no effect gives 13 58 10 00 in hex.
      out.push_back(static_cast<std::uint8_t>((c.sample & 0xF0) | (period >> 8)));
      out.push_back(static_cast<std::uint8_t>(period));
      out.push_back(static_cast<std::uint8_t>(((c.sample & 0x0F) << 4) | c.effect));
      out.push_back(c.param);
    }
  }
  for (const auto& s : song.samples) {
    for (const auto v : s.data) out.push_back(static_cast<std::uint8_t>(v));
  }
  out.insert(out.end(), song.trailer.begin(), song.trailer.end());
  return out;
}

}  // namespace halcyone::content::music
