#include "content/rle_encoder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "content/content_error.hpp"
#include "services/rle.hpp"

namespace halcyone::content {
namespace {

using Pixels = std::vector<std::uint8_t>;

Pixels one_colour(std::size_t n) { return Pixels(n, 7); }

Pixels all_literal(std::size_t n) {  // no two neighbours equal
  Pixels p(n);
  for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>((i * 37) % 251);
  return p;
}

Pixels mixed(std::size_t n) {  // runs of every length, pairs and lone pixels
  Pixels p;
  std::uint32_t seed = 12345;
  while (p.size() < n) {
    seed = seed * 1664525u + 1013904223u;
    const std::size_t run = (seed >> 24) % 5 == 0 ? (seed >> 8) % 300 + 1 : (seed >> 12) % 3 + 1;
    const auto v = static_cast<std::uint8_t>(seed >> 16);
    for (std::size_t i = 0; i < run && p.size() < n; ++i) p.push_back(v);
  }
  return p;
}

// Decodes one picture from the start of `code` and checks that it fills exactly `size` pixels
// with its end mark as its last byte. Returns the bytes consumed.
std::size_t expect_picture(std::span<const std::uint8_t> code, const Pixels& want) {
  Pixels got(want.size(), 0xEE);
  const RleResult r = rle_decode(code, got);
  EXPECT_TRUE(r.complete);
  EXPECT_EQ(r.written, want.size());
  EXPECT_EQ(code[r.consumed - 1], 0);
  EXPECT_EQ(got, want);
  return r.consumed;
}

struct Case {
  const char* name;
  Pixels pixels;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ExactLength : public ::testing::TestWithParam<Case> {};

TEST_P(ExactLength, EveryLengthFromHonestToLongestRoundTrips) {
  const Pixels& p = GetParam().pixels;
  const std::size_t honest = rle_encoded_size(p);
  EXPECT_EQ(rle_encode(p).size(), honest);
  expect_picture(rle_encode(p), p);
  const std::size_t longest = rle_max_size(p.size());
  for (std::size_t total : {honest, honest + 2, honest + 3, (honest + longest) / 2, longest - 1,
                            longest}) {
    if (total < honest || total > longest) continue;
    SCOPED_TRACE(total);
    const auto code = rle_encode_exact(p, total);
    ASSERT_EQ(code.size(), total);
    EXPECT_EQ(expect_picture(code, p), total);
  }
  EXPECT_THROW(rle_encode_exact(p, honest - 1), ContentError);
  EXPECT_THROW(rle_encode_exact(p, longest + 1), ContentError);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, ExactLength,
    ::testing::Values(Case{"one_colour", one_colour(16'000)}, Case{"all_literal", all_literal(16'000)},
                      Case{"mixed", mixed(64'000)}, Case{"single_pixel", Pixels{9}},
                      Case{"literal_then_fill", Pixels{1, 2, 3, 4, 4, 4, 4, 4, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExactLength, OneByteMoreThanHonestNeedsSomethingToSplitOrLend) {
  // A picture of one colour has only fills: one byte more has no encoding and is refused.
  EXPECT_THROW(rle_encode_exact(one_colour(16'000), rle_encoded_size(one_colour(16'000)) + 1),
               ContentError);
  // A lone literal pixel beside a fill borrows a pixel from it.
  const Pixels p{5, 5, 5, 5, 9};
  const auto code = rle_encode_exact(p, rle_encoded_size(p) + 1);
  EXPECT_EQ(expect_picture(code, p), code.size());
  // Every length of a mixed picture is reachable, also one above the honest encoding.
  const Pixels m = mixed(16'000);
  for (std::size_t total = rle_encoded_size(m); total < rle_encoded_size(m) + 300; ++total) {
    ASSERT_EQ(rle_encode_exact(m, total).size(), total);
  }
}

TEST(FrameSequence, FramesTogetherHitTheTotalEachWithItsOwnEndMark) {
  Frames frames;
  for (int f = 0; f < 40; ++f) {
    Pixels p = mixed(16'000);
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>(p[i] + f);
    if (f % 7 == 3) p = one_colour(16'000);
    frames.push_back(p);
  }
  const std::size_t honest = rle_encoded_size(frames);
  for (std::size_t total : {honest, honest + 1, honest + 40 * 16'000 / 3 + 17}) {
    SCOPED_TRACE(total);
    const auto code = rle_encode_frames(frames, total);
    ASSERT_EQ(code.size(), total);
    std::size_t at = 0;
    for (const Pixels& want : frames) {
      at += expect_picture(std::span(code).subspan(at), want);
    }
    EXPECT_EQ(at, total);  // nothing left over
  }
  EXPECT_THROW(rle_encode_frames(frames, honest - 1), ContentError);
}

}  // namespace
}  // namespace halcyone::content
