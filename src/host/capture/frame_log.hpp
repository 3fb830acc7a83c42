#pragma once
// The frame log: a line a refresh with its machine time, the effect call, the music position and
// the CRC-32 of video memory and of the DAC. The renderer and the real-time hosts write the same
// TSV, so that what was watched can be compared with a virtual-time run byte for byte.
#include <cstdint>
#include <fstream>
#include <optional>
#include <span>
#include <string>

#include "pc/vga.hpp"

namespace halcyone::capture {

// Machine time as seconds with six decimals, truncated ("12.345678"), as the logs write it.
std::string format_seconds(pc::Nanos t);
// The CRC-32 of `bytes` as eight hexadecimal digits.
std::string crc_hex(std::span<const std::uint8_t> bytes);

class FrameLog {
 public:
  // Creates or truncates the file and writes the header; the reason when it cannot.
  std::optional<std::string> open(const std::string& path);
  bool is_open() const { return out_.is_open(); }
  // False when the write failed (errno says why).
  bool refresh(const pc::VgaSnapshot& frame, int call, int order, int row);
  // Flushes; false when a write failed.
  bool finish();
  void close() { out_.close(); }

 private:
  std::ofstream out_;
};

}  // namespace halcyone::capture
