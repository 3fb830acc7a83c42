#pragma once
// Conventional memory: the first megabyte of the address space as one byte array. A real-mode
// address segment:offset is the linear address segment * 16 + offset.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>

namespace halcyone::pc {

struct FarPtr {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  constexpr std::uint32_t linear() const { return std::uint32_t{segment} * 16 + offset; }
  friend constexpr bool operator==(FarPtr, FarPtr) = default;
};

// A zeroed byte buffer whose pages the host maps only when they are first touched, so that a
// machine costs only the memory its program uses (a test or fuzzer makes thousands of machines).
class ZeroedBytes {
 public:
  ZeroedBytes() = default;
  explicit ZeroedBytes(std::size_t size);
  std::size_t size() const { return size_; }
  std::uint8_t* data() { return data_.get(); }
  const std::uint8_t* data() const { return data_.get(); }
  operator std::span<std::uint8_t>() { return {data(), size_}; }
  operator std::span<const std::uint8_t>() const { return {data(), size_}; }

 private:
  struct Free {
    void operator()(std::uint8_t* p) const;
  };
  std::unique_ptr<std::uint8_t, Free> data_;
  std::size_t size_ = 0;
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
  ZeroedBytes data_;
};

}  // namespace halcyone::pc
