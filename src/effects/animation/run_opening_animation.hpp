#pragma once
// The first effect: a looping 160 x 100 animation enlarged to the full screen behind the title
// overlay of the current order, its colours washing toward white in each order and the whole
// picture going to black late in order 2. It starts the music and ends at order 3.
#include <cstdint>

#include "music/module_player.hpp"
#include "pc/pc.hpp"
#include "services/screen.hpp"
#include "services/music_position.hpp"

namespace halcyone {

// Row 0 of any order n above 0 counts as row 15 of order n - 1: the player may publish the new
// order a moment before the row it belongs to.
Position opening_adjusted_position(Position p);

// The palette steps of one frame at position `p` (already adjusted): the whole display palette
// down by 4 late in order 2, the overlay colours 224..255 restored from `reference` in a order's
// first rows and brightened by 2 from row 4 (not in order 2).
void opening_palette_step(Palette& display, const Palette& reference, Position p);

// `overlay` over `image`: every overlay byte that is not 0 replaces the image byte.
void lay_overlay(std::span<const std::uint8_t> overlay, std::span<std::uint8_t> image);

// Reads 473,989 bytes; starts module 1 (player_start mode 1) when `music_on` is 1. Leaves a
// cleared Screen and the last display palette.
void run_opening_animation(pc::Pc& pc, music::ModulePlayer& player, std::uint16_t stream,
                           std::uint16_t music_on);

}  // namespace halcyone
