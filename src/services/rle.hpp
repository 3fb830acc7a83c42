#pragma once
// The run-length picture format: a control byte c (signed) starts each run. 1..127: c literal
// bytes follow. -128..-1: one value byte follows, written -c times. 0: end of picture.
#include <cstddef>
#include <cstdint>
#include <span>

namespace halcyone {

struct RleResult {
  std::size_t consumed = 0;  // source bytes read, the end mark included when it was reached
  std::size_t written = 0;   // destination bytes written
  bool complete = false;     // the end mark was reached
};

// Decodes one picture from the start of `source` into the start of `destination`. Damaged data
// never makes it step outside either buffer: it stops at the end mark, at the end of the source,
// or when the destination is full (a run is cut at the destination's end).
RleResult rle_decode(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination);

}  // namespace halcyone
