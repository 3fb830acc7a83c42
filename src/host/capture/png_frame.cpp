/*
 * Dumps a snapshot to disk, either converted to RGB and handed to the PNG writer or as its raw
 * bytes.
 */
#include "host/capture/png_frame.hpp"

#include <cstdint>
#include <fstream>
#include <vector>

#include "host/picture/frame_picture.hpp"
#include "host/picture/png_file.hpp"

namespace halcyone {

bool write_png_frame(const std::string& path, const pc::VgaSnapshot& frame) {
  std::vector<std::uint8_t> rgb(std::size_t{picture::kScreenWidth} * picture::kScreenHeight * 3);
  // The fixed span needs exactly 320 x 200 x 3 = 192,000 bytes, the size `rgb` was made with.
  picture::snapshot_to_rgb(frame, std::span<std::uint8_t, 192'000>(rgb.data(), rgb.size()));
  return picture::write_png(path, {picture::kScreenWidth, picture::kScreenHeight, rgb, nullptr});
}

bool write_raw_frame(const std::string& path, const pc::VgaSnapshot& frame) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(frame.pixels.data()), frame.pixels.size());
  file.write(reinterpret_cast<const char*>(frame.dac.data()), frame.dac.size());
  // Closing flushes the buffer, so a disk that fills up only then still makes the result false.
  file.close();
  return static_cast<bool>(file);
}

}  // namespace halcyone
