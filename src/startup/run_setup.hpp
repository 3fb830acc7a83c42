#pragma once
// The text-mode setup: checks that the machine can run the demo and asks for music and its rate.
#include <cstdint>

#include "pc/pc.hpp"

namespace halcyone {

struct SetupResult {
  std::uint16_t music_on = 0;          // 1: the module player; 0: the MusicClock paces the effects
  std::uint16_t replay_rate = 22'000;  // hertz, for player_init
  std::uint16_t memory_class = 4;      // 4 with more than 3,100 KB of extended memory free, else 2
};

// The program's own memory block, from its program segment prefix to the end of its stack, plus
// 16 paragraphs. The file's load image is 109,485 bytes (213 full pages and 429 bytes); its header
// takes 32 paragraphs (512 bytes), so 108,973 bytes of code and data load behind the 256-byte
// program segment prefix, and the 1,024-byte stack segment follows them uninitialised:
//   16 (PSP) + 6,811 (108,973 / 16 rounded up) + 64 (stack) + 16 = 6,907 paragraphs.
inline constexpr std::uint16_t kOwnBlockParagraphs = 6'907;

// The fewest bytes of conventional memory that the demo runs in: what is free above the own block
// plus the own block.
inline constexpr std::uint32_t kLowMemoryBytes = 500'000;

// Shrinks the program's DOS block to kOwnBlockParagraphs, freeing everything above it.
void shrink_own_block(pc::Pc& pc);

// The checks and the two menus; a failed check prints its error and ends the process (status 1).
SetupResult run_setup(pc::Pc& pc);

// Whether an XMS driver answers the multiplex interrupt (2Fh, 4300h returns 80h). The driver's
// entry point (4310h) is the PC's XMS driver itself, through which every later call goes.
bool xms_detect(pc::Pc& pc);
// The largest free extended-memory block in KB (XMS function 08h).
std::uint16_t xms_free_kb(pc::Pc& pc);

}  // namespace halcyone
