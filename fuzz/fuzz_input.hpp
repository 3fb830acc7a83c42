#pragma once
// Reads a fuzzer's input as a little-endian byte stream. Past the end every read gives 0, so a
// short input is still a complete (if dull) set of choices.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace halcyone::fuzz {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}

  bool empty() const { return at_ >= bytes_.size(); }
  std::size_t remaining() const { return bytes_.size() - std::min(at_, bytes_.size()); }

  std::uint8_t u8() { return empty() ? 0 : bytes_[at_++]; }
  std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | u8() << 8); }
  std::uint32_t u24() { return std::uint32_t{u16()} | std::uint32_t{u8()} << 16; }
  std::uint32_t u32() { return std::uint32_t{u16()} | std::uint32_t{u16()} << 16; }
  bool flag() { return (u8() & 1) != 0; }
  // A value in [0, n) for n > 0.
  std::uint32_t below(std::uint32_t n) { return n == 0 ? 0 : u32() % n; }

  // The next `n` bytes (fewer at the end).
  std::span<const std::uint8_t> take(std::size_t n) {
    const std::size_t k = std::min(n, remaining());
    const auto piece = bytes_.subspan(std::min(at_, bytes_.size()), k);
    at_ += k;
    return piece;
  }
  std::span<const std::uint8_t> rest() { return take(remaining()); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

}  // namespace halcyone::fuzz
