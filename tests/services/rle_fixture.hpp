#pragma once
// A plain run-length encoder for test fixtures: fill runs for three or more equal bytes, literal
// runs otherwise, the end mark last; padded with zero bytes up to `size` when one is given.
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace halcyone::testing {

inline std::vector<std::uint8_t> rle_encode(const std::vector<std::uint8_t>& pixels,
                                            std::size_t size = 0) {
  std::vector<std::uint8_t> out;
  std::size_t i = 0;
  std::vector<std::uint8_t> literal;
  const auto flush = [&] {
    for (std::size_t s = 0; s < literal.size(); s += 127) {
      const std::size_t n = std::min<std::size_t>(127, literal.size() - s);
      out.push_back(static_cast<std::uint8_t>(n));
      out.insert(out.end(), literal.begin() + static_cast<std::ptrdiff_t>(s),
                 literal.begin() + static_cast<std::ptrdiff_t>(s + n));
    }
    literal.clear();
  };
  while (i < pixels.size()) {
    std::size_t run = 1;
    while (i + run < pixels.size() && pixels[i + run] == pixels[i] && run < 128) ++run;
    if (run >= 3) {
      flush();
      out.push_back(static_cast<std::uint8_t>(256 - run));
      out.push_back(pixels[i]);
      i += run;
    } else {
      literal.push_back(pixels[i++]);
    }
  }
  flush();
  out.push_back(0);
  if (size != 0) {
    if (out.size() > size) throw std::length_error("fixture picture too large");
    out.resize(size, 0);
  }
  return out;
}

inline void append(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

}  // namespace halcyone::testing
