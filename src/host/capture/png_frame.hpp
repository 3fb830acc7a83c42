#pragma once
// One refresh as a picture file.
#include <string>

#include "pc/vga.hpp"

namespace halcyone {

// 320 x 200 RGB, unscaled, the DAC's colours widened as every host shows them. False when the
// file cannot be written.
bool write_png_frame(const std::string& path, const pc::VgaSnapshot& frame);
// The 64,000 bytes of video memory, then the 768 DAC bytes.
bool write_raw_frame(const std::string& path, const pc::VgaSnapshot& frame);

}  // namespace halcyone
