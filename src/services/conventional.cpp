/*
 * Ties a DOS memory block to the lifetime of one C++ object. A non-null pc_ marks ownership, and
 * moving clears it in the source, so each segment is freed once.
 */
#include "services/conventional.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "services/fault.hpp"

namespace halcyone {

DosBlock::DosBlock(pc::Pc& pc, std::uint16_t paragraphs, std::string_view what) {
  const auto r = pc.dos_memory().allocate(paragraphs);
  if (!r.ok) {
    std::string message = "Not enough conventional memory for the ";
    message += what;
    message += ".";
    // Does not return, so the members below are set only after a successful allocation.
    fatal_error(pc, message);
  }
  pc_ = &pc;
  segment_ = r.segment;
  paragraphs_ = paragraphs;
}

DosBlock::DosBlock(DosBlock&& other) noexcept
    : pc_(std::exchange(other.pc_, nullptr)),
      segment_(std::exchange(other.segment_, 0)),
      paragraphs_(std::exchange(other.paragraphs_, 0)) {}

DosBlock& DosBlock::operator=(DosBlock&& other) noexcept {
  if (this != &other) {
    // The block held so far goes back first, since its segment is about to be overwritten.
    free();
    pc_ = std::exchange(other.pc_, nullptr);
    segment_ = std::exchange(other.segment_, 0);
    paragraphs_ = std::exchange(other.paragraphs_, 0);
  }
  return *this;
}

DosBlock::~DosBlock() { free(); }

void DosBlock::free() {
  // Lets the destructor run after an explicit free or a move.
  if (pc_ == nullptr) return;
  pc_->dos_memory().free(segment_);
  pc_ = nullptr;
  segment_ = 0;
  paragraphs_ = 0;
}

std::span<std::uint8_t> DosBlock::bytes() const { return bytes(size()); }

std::span<std::uint8_t> DosBlock::bytes(std::uint32_t count) const {
  if (pc_ == nullptr) return {};
  return pc_->memory().at(segment_, std::min(count, size()));
}

}  // namespace halcyone
