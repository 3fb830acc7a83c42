#pragma once
// The sixth effect: a field of 150 stars streaming out of the screen centre, and over it flat
// cards that carry words from a small texture, drawn in perspective 2 x 2 pixels a sample. One
// card flies in and tips up to the top of the screen; four exchanges paced by the music bring new
// words in at the bottom and change the top card's word. Runs until the music reaches order 22,
// then fades to black and clears the screen.
#include <array>
#include <cstdint>
#include <span>

#include "effects/vector/object_core.hpp"
#include "pc/pc.hpp"
#include "services/screen.hpp"

namespace halcyone {

inline constexpr int kWordTextureColumns = 65;
inline constexpr int kWordTextureRows = 80;
inline constexpr std::uint32_t kWordTextureBytes = kWordTextureColumns * kWordTextureRows;
inline constexpr int kStarCount = 150;

// The five card shapes: one quad each in the plane z = 50, rows 131..175.
extern const std::array<Quad, 5> kCardModels;

// The fly-in: 74 entries of (x angle, y change, z change), then the terminator word 0xFFFF.
inline constexpr std::size_t kIntroPathWords = 74 * 3 + 1;
inline constexpr std::int16_t kIntroPathEnd = -1;  // 0xFFFF
extern const std::array<std::int16_t, kIntroPathWords> kIntroPath;

// Palette entries 0..7 built in, 8..255 the grey ((256 - e) / 2) - 1 stored as a byte.
Palette word_card_palette();

// The 32-bit multiply-add generator; a result above the bound is brought down by subtracting the
// bound, repeatedly.
struct RandomSeed {
  std::uint32_t seed = 0;
};
std::uint16_t next_random(RandomSeed& random, std::uint16_t bound);

// Steps and accumulators in 10-bit fixed point; x, y in pixels.
struct Star {
  std::int16_t step_x = 0;
  std::int16_t step_y = 0;
  std::int16_t acc_x = 0;
  std::int16_t acc_y = 0;
  std::int16_t x = 0;
  std::int16_t y = 0;
};
using Starfield = std::array<Star, kStarCount>;

// Each star gets a direction from the centre and a position; then 200 updates spread them out,
// drawn into `frame`.
void init_stars(Starfield& stars, RandomSeed& random, std::span<std::uint8_t> frame);
// Every star is drawn where it stands (only over colour 0; one off the screen restarts from the
// centre first), brighter the farther out, then moved.
void update_stars(Starfield& stars, std::span<std::uint8_t> frame);

// A card: its model, the rectangle of texels it shows, and its pose.
struct WordCard {
  std::uint8_t model = 0;
  std::uint16_t texels_across = 31;
  std::uint16_t texels_down = 11;
  std::uint16_t texel_start = 0;
  std::uint16_t angle = 70;
  std::int16_t y_offset = 0;
  std::int16_t z_offset = -50;
};
void draw_card(std::span<std::uint8_t> frame, std::span<const std::uint8_t> texture,
               const WordCard& card);

// What every frame of the effect works with; `state` is the card of the last frame drawn, whose
// pose carries into the next phase.
struct CardScene {
  pc::Pc& pc;
  std::span<std::uint8_t> frame;
  std::span<const std::uint8_t> texture;
  Starfield& stars;
  WordCard state;
};
// Which word a card shows, on which model.
struct CardFace {
  std::uint8_t model = 0;
  std::uint16_t across = 0;
  std::uint16_t down = 0;
  std::uint16_t start = 0;
};
// The top card goes on turning from the scene's pose and takes the new face; a new bottom card
// glides away. Ends once the music is at `end_order` or later and the top card has turned to 50
// or 230 degrees; returns true when the music reached order 22 on the way: the effect is over.
bool card_exchange(CardScene& scene, std::uint8_t end_order, CardFace top, CardFace bottom);

void run_word_cards(pc::Pc& pc, std::uint16_t stream);

}  // namespace halcyone
