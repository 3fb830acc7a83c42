/*
 * Expands one run-length picture in a single forward pass: s walks the source and t the
 * destination, and each length is cut to the room left before it is used.
 */
#include "services/rle.hpp"

#include <algorithm>

namespace halcyone {

RleResult rle_decode(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination) {
  RleResult r;
  std::size_t s = 0;
  std::size_t t = 0;
  while (s < source.size()) {
    const std::uint8_t c = source[s++];
    if (c == 0) {
      r.complete = true;
      break;
    }
    if (c < 0x80) {
      const std::size_t n = std::min<std::size_t>({c, source.size() - s, destination.size() - t});
      std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(s), n,
                  destination.begin() + static_cast<std::ptrdiff_t>(t));
      // Skips the whole literal run even when less of it fitted: c = 5 with room for 3 writes 3
      // but moves s by 5, onto the next control byte.
      s += std::min<std::size_t>(c, source.size() - s);
      t += n;
    } else {
      if (s >= source.size()) break;
      const std::uint8_t v = source[s++];
      // 0xFE gives 256 - 254 = 2 copies, 0x80 gives 128.
      const std::size_t n = std::min<std::size_t>(256u - c, destination.size() - t);
      std::fill_n(destination.begin() + static_cast<std::ptrdiff_t>(t), n, v);
      t += n;
    }
    if (t == destination.size() && s < source.size() && source[s] != 0) {
      // The picture is full but goes on: damaged data. Stop rather than write past the frame.
      break;
    }
  }
  r.consumed = s;
  r.written = t;
  return r;
}

}  // namespace halcyone
