/*
 * Turns each snapshot into one tab-separated row on a stream that open has to prepare first,
 * joining the caller's counters with the machine time and two checksums.
 */
#include "host/capture/frame_log.hpp"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace halcyone::capture {

std::string format_seconds(pc::Nanos t) {
  char text[32];
  // Integer division splits the time: 12'345'678'901 ns gives 12 and 345'678, printed as
  // 12.345678. The zero padding matters, as 1'000 ns must read 0.000001.
  std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(t / 1'000'000'000),
                static_cast<long long>(t % 1'000'000'000 / 1'000));
  return text;
}

std::string crc_hex(std::span<const std::uint8_t> bytes) {
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size()));
  char text[16];
  std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(crc & 0xFFFFFFFFul));
  return text;
}

std::optional<std::string> FrameLog::open(const std::string& path) {
  out_.open(path, std::ios::binary | std::ios::trunc);
  if (!out_) return std::string(std::strerror(errno));
  out_ << "frame\tt\tcall\torder\trow\tscreen_crc\tdac_crc\n";
  return std::nullopt;
}

bool FrameLog::refresh(const pc::VgaSnapshot& frame, int call, int order, int row) {
  out_ << frame.frame << '\t' << format_seconds(frame.time) << '\t' << call << '\t' << order << '\t' << row
       << '\t' << crc_hex(frame.pixels) << '\t' << crc_hex(frame.dac) << '\n';
  // A stream that has failed stays failed, so after one lost row the later calls return false too.
  return static_cast<bool>(out_);
}

bool FrameLog::finish() {
  if (!out_.is_open()) return true;
  out_.flush();
  return static_cast<bool>(out_);
}

}  // namespace halcyone::capture
