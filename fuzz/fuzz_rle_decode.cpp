// rle_decode over arbitrary bytes and destination sizes. Both buffers are heap blocks of exactly
// their size, so any step outside them is caught by AddressSanitizer; the result is compared with
// a byte-at-a-time decoder of the same rules, and the destination bytes behind what was written
// must keep their old values.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_check.hpp"
#include "fuzz_input.hpp"
#include "services/rle.hpp"

namespace {

using halcyone::RleResult;

constexpr std::size_t kMaxBuffer = 65'536;
constexpr std::uint8_t kUntouched = 0xA5;

// One byte at a time: a run's bytes beyond the destination are read but not written; after a run
// that leaves the destination full, decoding stops unless the end mark comes next.
RleResult reference_decode(const std::vector<std::uint8_t>& source,
                           std::vector<std::uint8_t>& destination) {
  RleResult r;
  std::size_t s = 0;
  std::size_t t = 0;
  const auto put = [&](std::uint8_t v) {
    if (t < destination.size()) destination[t++] = v;
  };
  while (s < source.size()) {
    const std::uint8_t c = source[s++];
    if (c == 0) {
      r.complete = true;
      break;
    }
    if (c < 0x80) {
      for (int i = 0; i < c && s < source.size(); ++i) put(source[s++]);
    } else {
      if (s == source.size()) break;
      const std::uint8_t v = source[s++];
      for (int i = 0; i < 256 - c; ++i) put(v);
    }
    if (t == destination.size() && s < source.size() && source[s] != 0) break;
  }
  r.consumed = s;
  r.written = t;
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  halcyone::fuzz::FuzzInput in(data, size);
  // 0xFFFF stands for a whole 64 KB buffer.
  const std::uint16_t room_field = in.u16();
  const std::size_t room = room_field == 0xFFFF ? kMaxBuffer : room_field;
  const auto bytes = in.take(kMaxBuffer);
  const std::vector<std::uint8_t> source(bytes.begin(), bytes.end());

  std::vector<std::uint8_t> destination(room, kUntouched);
  std::vector<std::uint8_t> expected(room, kUntouched);
  const RleResult got = halcyone::rle_decode(source, destination);
  const RleResult want = reference_decode(source, expected);

  FUZZ_CHECK(got.consumed <= source.size());
  FUZZ_CHECK(got.written <= destination.size());
  FUZZ_CHECK(!got.complete || (got.consumed > 0 && source[got.consumed - 1] == 0));
  FUZZ_CHECK(got.consumed == want.consumed);
  FUZZ_CHECK(got.written == want.written);
  FUZZ_CHECK(got.complete == want.complete);
  FUZZ_CHECK(destination == expected);
  for (std::size_t i = got.written; i < destination.size(); ++i) {
    FUZZ_CHECK(destination[i] == kUntouched);
  }
  return 0;
}
