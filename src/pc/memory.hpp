#pragma once
// Conventional memory: the first megabyte of the address space as one byte array. A real-mode
// address segment:offset is the linear address segment * 16 + offset.
#include <array>
#include <memory>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace halcyone::pc {

struct FarPtr {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  constexpr std::uint32_t linear() const { return std::uint32_t{segment} * 16 + offset; }
  friend constexpr bool operator==(FarPtr, FarPtr) = default;
};

class ConventionalMemory {
 public:
  static constexpr std::uint32_t kSize = 1u << 20;

  ConventionalMemory();

  // Bytes [linear, linear + count) of the address space; throws std::out_of_range beyond 1 MiB.
  std::span<std::uint8_t> bytes(std::uint32_t linear, std::uint32_t count);
  std::span<const std::uint8_t> bytes(std::uint32_t linear, std::uint32_t count) const;
  // The bytes from segment:0.
  std::span<std::uint8_t> at(std::uint16_t segment, std::uint32_t count) {
    return bytes(std::uint32_t{segment} * 16, count);
  }

 private:
  std::unique_ptr<std::array<std::uint8_t, kSize>> data_;
};

}  // namespace halcyone::pc
