#pragma once
// The numbered PNG screenshots of the window, and the picture routines it shares with the page.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "host/picture/frame_picture.hpp"
#include "host/picture/sharp_scaler.hpp"
#include "pc/vga.hpp"

namespace halcyone::sdl {

using picture::dac_colours;
using picture::fit_4_3;
using picture::kScreenHeight;
using picture::kScreenWidth;
using picture::Prescale;
using picture::prescale_for;
using picture::Rect;
using picture::SharpScaler;
using picture::snapshot_to_argb;
using picture::widen_dac;

// The 4:3 screenshot: each pixel five wide and six tall, exactly 4:3 with nothing smoothed.
inline constexpr int kShotScaleX = 5;
inline constexpr int kShotScaleY = 6;

struct Screenshot {
  std::filesystem::path indexed;  // 320 x 200, the pixels and the palette as the VGA holds them
  std::filesystem::path scaled;   // 1600 x 1200 RGB
};

// Writes halcyone-NNNN.png and halcyone-NNNN-4x3.png into `dir` with the lowest number for which
// neither file exists; never overwrites a file. nullopt (and nothing left behind) when a file
// cannot be written.
std::optional<Screenshot> save_screenshot(const pc::VgaSnapshot& snapshot,
                                          const std::filesystem::path& dir);

}  // namespace halcyone::sdl
