#include <gtest/gtest.h>

#include <vector>

#include "services/rle.hpp"

namespace halcyone {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes repeat(std::size_t n, std::uint8_t v) { return Bytes(n, v); }
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes counting(std::size_t n) {
  Bytes v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i + 1);
  return v;
}

struct Case {
  const char* name;
  Bytes source;
  std::size_t room;
  Bytes output;  // the destination's first bytes afterwards
  std::size_t consumed;
  bool complete;
};

TEST(RleDecode, RunsEndMarksAndDamagedPictures) {
  const Case cases[] = {
      {"0x80 fills 128", {0x80, 5, 0}, 200, repeat(128, 5), 3, true},
      {"0xFF fills one", {0xFF, 6, 0x01, 7, 0}, 200, {6, 7}, 5, true},
      {"127-byte literal", concat({{0x7F}, counting(127), {0}}), 200, counting(127), 129, true},
      {"fill then literal", {0xFE, 1, 0x02, 2, 3, 0}, 4, {1, 1, 2, 3}, 6, true},
      {"nothing after the end mark", {0x01, 9, 0, 0x01, 8}, 4, {9, 0}, 3, true},
      // Damaged: no end mark before the source runs out; a literal cut by the source's end.
      {"source ends without a mark", {0x03, 1, 2}, 4, {1, 2, 0, 0}, 3, false},
      {"value byte missing", {0xFD}, 4, {0, 0, 0, 0}, 1, false},
      // A run that would write past the frame is cut at its end and decoding stops there.
      {"fill past the frame", {0x80, 4, 0x01, 5, 0}, 3, {4, 4, 4}, 2, false},
      {"literal past the frame", {0x04, 1, 2, 3, 4, 0}, 2, {1, 2}, 6, true},
  };
  for (const auto& c : cases) {
    Bytes out(c.room, 0);
    const auto r = rle_decode(c.source, out);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(c.output.size())),
              c.output)
        << c.name;
    EXPECT_EQ(r.consumed, c.consumed) << c.name;
    EXPECT_EQ(r.complete, c.complete) << c.name;
  }
}

}  // namespace
}  // namespace halcyone
