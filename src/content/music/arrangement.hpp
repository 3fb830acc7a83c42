#pragma once
// What both compositions share: turning a pattern per order position into a song with shared
// patterns, and filling the sample budget exactly.
#include <array>
#include <cstddef>
#include <functional>
#include <vector>

#include "content/music/mod_writer.hpp"

namespace halcyone::content::music {

// Speed (ticks a row) and tempo (a tick lasts 2.5 / tempo seconds) as the Fxx command sets them.
struct Tempo {
  int speed = 6;
  int tempo = 125;
};

// The song whose order positions play `per_order` in turn; identical patterns are stored once,
// numbered by first appearance. Throws std::logic_error unless exactly `distinct` remain.
Song arrange(const std::vector<Pattern>& per_order, std::size_t distinct);

// Fills the song's samples from slot 1 with `instruments`, then makes the last slot-in-order
// instrument with `filler(bytes)` so that the module is exactly `module_bytes` long.
void fill_samples(Song& song, std::vector<Sample> instruments, std::size_t module_bytes,
                  const std::function<Sample(std::int32_t)>& filler);

// Plays the sections at `orders` with each channel at its `percent` of the written level: every
// note struck there gets a volume command of that share of its own volume (the one it was written
// with, else its sample's), at most the full 64. Notes that carry another effect keep their
// sample's volume. The patterns of those orders must not be played anywhere else; throws
// std::logic_error when one is.
void mix(Song& song, const std::vector<int>& orders, const std::array<int, kChannels>& percent);
// The same share on every channel.
void soften(Song& song, const std::vector<int>& orders, int percent);

// Puts speed and tempo on row 0 of the first order's pattern, in two free effect columns.
void set_tempo(Pattern& first, Tempo tempo);

}  // namespace halcyone::content::music
