#pragma once
// The seventh effect: a 20-frame 100 x 100 animation stretched three times wide and twice high
// between black side borders, rising out of black; its first pass is recorded into extended
// memory for the lit cube that follows. It ends at order 26 with a fade to black.
#include <cstdint>
#include <span>

#include "pc/pc.hpp"

namespace halcyone {

inline constexpr std::uint32_t kBorderedFrameBytes = 10'000;  // 100 x 100
inline constexpr std::uint32_t kBorderedFrames = 20;
inline constexpr std::uint32_t kBorderedAnimationBytes = 155'376;
inline constexpr std::uint16_t kBorderedAnimationKb = 152;
inline constexpr std::uint16_t kBorderedRecordBlockKb = 196;
inline constexpr int kBorderWidth = 10;  // columns 0..9 and 310..319 stay colour 0

// Image pixel (x, y) = frame pixel ((x - 10) / 3, y / 2) for x = 10..309, y = 0..199; the
// border columns are not touched.
void scale_frame_3x2(std::span<const std::uint8_t> frame, std::span<std::uint8_t> image);

// Reads 156,144 bytes. Leaves the Screen cleared under the unfaded target palette, and in
// `handover_handle` the block of the first 20 decoded frames (frame n at n x 10,000), which the
// receiver frees.
void run_bordered_animation(pc::Pc& pc, std::uint16_t stream, std::uint16_t& handover_handle);

}  // namespace halcyone
