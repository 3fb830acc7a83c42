#pragma once
// The numbered PNG screenshots of the window.
#include <filesystem>
#include <optional>
#include <string>

#include "pc/vga.hpp"

namespace halcyone::sdl {

struct Screenshot {
  std::filesystem::path indexed;  // 320 x 200, the pixels and the palette as the VGA holds them
  std::filesystem::path scaled;   // 1600 x 1200 RGB, sharp blocks of 5 x 6: exactly 4:3
};

// Writes halcyone-NNNN.png and halcyone-NNNN-4x3.png into `dir` with the lowest number for which
// neither file exists; never overwrites a file. nullopt (and nothing left behind) when a file
// cannot be written.
std::optional<Screenshot> save_screenshot(const pc::VgaSnapshot& snapshot,
                                          const std::filesystem::path& dir);

}  // namespace halcyone::sdl
