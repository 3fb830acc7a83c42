#pragma once
// The fourteenth effect: a 100-frame 160 x 100 animation enlarged to the full screen with the
// magnifying lens bouncing over it, coming down out of white. Its first pass is recorded for the
// closing scroller. Near the end of the first module it stops the music and sets the order back
// to 0, which ends it with a long fade to black.
#include <cstdint>

#include "effects/animation/lens.hpp"
#include "music/module_player.hpp"
#include "pc/pc.hpp"

namespace halcyone {

// A faster, wider bounce than the second effect's.
inline constexpr LensLimits kClosingLensLimits{80, 130, 8, 60, 260};

inline constexpr std::uint32_t kClosingFrameBytes = 16'000;  // 160 x 100
inline constexpr std::uint32_t kClosingAnimationFrames = 100;
inline constexpr std::uint32_t kClosingAnimationBytes = 1'211'438;
inline constexpr std::uint32_t kClosingRecordBytes = kClosingAnimationFrames * kClosingFrameBytes;

// Where it stops module 1: the furthest position that any of the first fourteen effects waits for.
inline constexpr std::uint8_t kClosingStopOrder = 51;
inline constexpr std::uint8_t kClosingStopRow = 59;

// Extended memory by MemoryClass: all of it with 4; with 2 only the first 64 KB of the animation
// and room for one recorded frame.
struct ClosingBlocks {
  std::uint16_t animation_kb;
  std::uint16_t record_kb;
};
ClosingBlocks closing_blocks(std::uint16_t memory_class);

// Reads 1,212,206 bytes whatever the memory class. Leaves the Screen cleared under the unfaded
// target palette, module 1 stopped (music on), and in `handover_handle` the recorded frames: the
// first 100 (memory class 4) or the first frame only (memory class 2).
void run_closing_lens_animation(pc::Pc& pc, music::ModulePlayer& player, std::uint16_t stream,
                                std::uint16_t memory_class, std::uint16_t music_on,
                                std::uint16_t& handover_handle);

}  // namespace halcyone
