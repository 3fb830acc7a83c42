/*
 * Takes a song from loose patterns to a balanced module. Patterns given one per order are folded
 * into a shared list, the instruments are installed with one more sized to use up the remaining
 * bytes, and volumes are then scaled in the stored cells. Scaling reads sample volumes from the
 * song, so it has to follow the filling. A request that cannot be met ends in std::logic_error.
 */
#include "content/music/arrangement.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace halcyone::content::music {
namespace {

bool same(const Pattern& a, const Pattern& b) {
  for (std::size_t i = 0; i < a.cells.size(); ++i) {
    const Cell& x = a.cells[i];
    const Cell& y = b.cells[i];
    if (x.note != y.note || x.sample != y.sample || x.effect != y.effect || x.param != y.param) {
      return false;
    }
  }
  return true;
}

}  // namespace

Song arrange(const std::vector<Pattern>& per_order, std::size_t distinct) {
  Song song;
  for (const auto& p : per_order) {
    // Ends equal to the list's size when nothing matches, which is just the index the pattern gets
    // when appended.
    std::size_t index = 0;
    while (index < song.patterns.size() && !same(song.patterns[index], p)) ++index;
    if (index == song.patterns.size()) song.patterns.push_back(p);
    song.orders.push_back(static_cast<std::uint8_t>(index));
  }
  if (song.patterns.size() != distinct) {
    throw std::logic_error("the arrangement has " + std::to_string(song.patterns.size()) +
                           " distinct patterns, not " + std::to_string(distinct));
  }
  return song;
}

void fill_samples(Song& song, std::vector<Sample> instruments, std::size_t module_bytes,
                  const std::function<Sample(std::int32_t)>& filler) {
  if (instruments.size() + 1 > song.samples.size()) throw std::logic_error("too many samples");
  for (std::size_t i = 0; i < instruments.size(); ++i) song.samples[i] = std::move(instruments[i]);
  // Measured while the last slot is still empty, so the difference is what the filler has to
  // supply.
  const std::size_t used = mod_size(song);
  if (used >= module_bytes) throw std::logic_error("the instruments overrun the module");
  const auto rest = static_cast<std::int32_t>(module_bytes - used);
  Sample last = filler(rest);
  if (last.data.size() != static_cast<std::size_t>(rest)) {
    throw std::logic_error("the filling instrument missed its length");
  }
  // Moving the elements out left the vector's size unchanged: after 20 instruments this is index
  // 20, which cells call sample 21.
  song.samples[instruments.size()] = std::move(last);
}

void mix(Song& song, const std::vector<int>& orders, const std::array<int, kChannels>& percent) {
  // Marked per pattern, so one shared by several listed orders is scaled once; a second call would
  // scale it again.
  std::vector<bool> chosen(song.patterns.size(), false);
  for (const int o : orders) chosen[song.orders.at(static_cast<std::size_t>(o))] = true;
  // Runs to the end before any cell changes, so a throw here leaves the song as it was.
  for (std::size_t o = 0; o < song.orders.size(); ++o) {
    const bool listed = std::find(orders.begin(), orders.end(), static_cast<int>(o)) != orders.end();
    if (chosen[song.orders[o]] && !listed) {
      throw std::logic_error("order " + std::to_string(o) + " shares a softened pattern");
    }
  }
  for (std::size_t p = 0; p < song.patterns.size(); ++p) {
    if (!chosen[p]) continue;
    for (std::size_t i = 0; i < song.patterns[p].cells.size(); ++i) {
      Cell& c = song.patterns[p].cells[i];
      const int share = percent[i % kChannels];
      const auto scaled = [&](int volume) {
        // Rounds to nearest: 45 at 90 % gives 4100 / 100 = 41, while 64 at 123 % gives 79 and is
        // capped.
        return static_cast<std::uint8_t>(std::min((volume * share + 50) / 100, 64));
      };
      if (c.effect == 0xC) {
        c.param = scaled(c.param);
      } else if (c.sample != 0 && c.effect == 0 && c.param == 0) {
        c.effect = 0xC;
        c.param = scaled(song.samples[c.sample - 1u].volume);
      }
    }
  }
}

void soften(Song& song, const std::vector<int>& orders, int percent) {
  mix(song, orders, {percent, percent, percent, percent});
}

void set_tempo(Pattern& first, Tempo tempo) {
  int placed = 0;
  const std::uint8_t params[2] = {static_cast<std::uint8_t>(tempo.speed),
                                  static_cast<std::uint8_t>(tempo.tempo)};
  for (int ch = 0; ch < kChannels && placed < 2; ++ch) {
    Cell& c = first.at(0, ch);
    // Effect 0 with a parameter is an arpeggio, so both must be zero for the column to be free.
    if (c.effect == 0 && c.param == 0) {
      c.effect = 0xF;
      c.param = params[placed++];
    }
  }
  if (placed < 2) throw std::logic_error("no room for speed and tempo on the first row");
}

}  // namespace halcyone::content::music
