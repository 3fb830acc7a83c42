#include "pc/interrupts.hpp"

namespace halcyone::pc {

InterruptVectors::InterruptVectors() { table_.fill([] {}); }

void InterruptVectors::raise(std::uint8_t vector) const {
  // Call a copy: a handler may replace its own vector while it runs (the CPU probe's trap restores
  // the vector it saved), which must not destroy the code being executed.
  const InterruptHandler handler = table_[vector];
  if (handler) handler();
}

}  // namespace halcyone::pc
