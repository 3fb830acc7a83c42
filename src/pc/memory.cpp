/*
 * Allocates the zeroed memory of the machine and lends out range-checked views of it, which are
 * valid only as long as the object they came from.
 */
#include "pc/memory.hpp"

#include <cstdlib>
#include <new>

namespace halcyone::pc {

// calloc, unlike a value-initialised new, leaves fresh pages from the system untouched.
ZeroedBytes::ZeroedBytes(std::size_t size)
    : data_(static_cast<std::uint8_t*>(std::calloc(size == 0 ? 1 : size, 1))), size_(size) {
  // A size of 0 still asks for one byte, so null here means failure.
  if (!data_) throw std::bad_alloc();
}

void ZeroedBytes::Free::operator()(std::uint8_t* p) const { std::free(p); }

ConventionalMemory::ConventionalMemory() : data_(kSize) {}

std::span<std::uint8_t> ConventionalMemory::bytes(std::uint32_t linear, std::uint32_t count) {
  // The first test keeps kSize - linear from wrapping, and no sum is formed that could overflow.
  // An empty range at exactly kSize passes.
  if (linear > kSize || count > kSize - linear) {
    throw std::out_of_range("conventional memory range beyond 1 MiB");
  }
  return std::span<std::uint8_t>(data_.data() + linear, count);
}

std::span<const std::uint8_t> ConventionalMemory::bytes(std::uint32_t linear,
                                                        std::uint32_t count) const {
  if (linear > kSize || count > kSize - linear) {
    throw std::out_of_range("conventional memory range beyond 1 MiB");
  }
  return std::span<const std::uint8_t>(data_.data() + linear, count);
}

}  // namespace halcyone::pc
