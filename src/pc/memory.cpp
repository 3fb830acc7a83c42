#include "pc/memory.hpp"

namespace halcyone::pc {

ConventionalMemory::ConventionalMemory() : data_(std::make_unique<std::array<std::uint8_t, kSize>>()) {}

std::span<std::uint8_t> ConventionalMemory::bytes(std::uint32_t linear, std::uint32_t count) {
  if (linear > kSize || count > kSize - linear) {
    throw std::out_of_range("conventional memory range beyond 1 MiB");
  }
  return std::span<std::uint8_t>(data_->data() + linear, count);
}

std::span<const std::uint8_t> ConventionalMemory::bytes(std::uint32_t linear,
                                                        std::uint32_t count) const {
  if (linear > kSize || count > kSize - linear) {
    throw std::out_of_range("conventional memory range beyond 1 MiB");
  }
  return std::span<const std::uint8_t>(data_->data() + linear, count);
}

}  // namespace halcyone::pc
