#pragma once
// The interrupt vector table. A vector is a handler; saving a vector and chaining to it later is
// copying the handler and calling the copy.
#include <array>
#include <cstdint>
#include <functional>

namespace halcyone::pc {

using InterruptHandler = std::function<void()>;

class InterruptVectors {
 public:
  InterruptVectors();  // every vector starts as the BIOS's default handler, which does nothing
  InterruptHandler get(std::uint8_t vector) const { return table_[vector]; }
  void set(std::uint8_t vector, InterruptHandler handler) { table_[vector] = std::move(handler); }
  // Calls the handler installed at the vector (if any).
  void raise(std::uint8_t vector) const;

 private:
  std::array<InterruptHandler, 256> table_;
};

inline constexpr std::uint8_t kInvalidOpcodeVector = 0x06;
inline constexpr std::uint8_t kUserTimerVector = 0x1C;

}  // namespace halcyone::pc
