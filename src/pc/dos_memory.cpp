#include <algorithm>

#include "pc/dos.hpp"

namespace halcyone::pc {

// Blocks carry no control-block paragraph of their own: the arena is exactly what the profile
// says is free, so the program's measurement (largest free block plus its own block) gives back
// the profile's figure. Without that header a block of no paragraphs would share its segment with
// the next block, so requests for 0 paragraphs are refused.

DosMemory::DosMemory(std::uint16_t first_segment, std::uint16_t paragraphs)
    : first_(first_segment), end_(std::uint32_t{first_segment} + paragraphs) {
  used_.emplace(first_, paragraphs);
}

DosMemory::Result DosMemory::allocate(std::uint16_t paragraphs) {
  Result r;
  std::uint32_t gap_start = first_;
  auto consider = [&](std::uint32_t gap_end) {
    const std::uint32_t size = gap_end - gap_start;
    if (!r.ok && paragraphs != 0 && size >= paragraphs) {
      r.ok = true;
      r.segment = static_cast<std::uint16_t>(gap_start);
    }
    r.largest = static_cast<std::uint16_t>(std::max<std::uint32_t>(r.largest, size));
  };
  for (const auto& [segment, size] : used_) {
    consider(segment);
    gap_start = std::uint32_t{segment} + size;
  }
  consider(end_);
  if (r.ok) {
    used_.emplace(r.segment, paragraphs);
    r.largest = 0;
  }
  return r;
}

bool DosMemory::free(std::uint16_t segment) { return used_.erase(segment) == 1; }

DosMemory::Result DosMemory::resize(std::uint16_t segment, std::uint16_t paragraphs) {
  Result r;
  const auto it = used_.find(segment);
  if (it == used_.end()) return r;
  const auto next = std::next(it);
  const std::uint32_t limit = next == used_.end() ? end_ : next->first;
  const std::uint32_t available = limit - segment;
  if (paragraphs == 0 || paragraphs > available) {
    r.largest = static_cast<std::uint16_t>(available);
    return r;
  }
  it->second = paragraphs;
  r.ok = true;
  r.segment = segment;
  return r;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> DosMemory::owning_block(
    std::uint32_t linear, std::uint32_t count) const {
  // The block with the highest start at or below the range's start is the only candidate.
  const auto key = static_cast<std::uint16_t>(std::min<std::uint32_t>(linear / 16, 0xFFFF));
  auto it = used_.upper_bound(key);
  if (it == used_.begin()) return std::nullopt;
  --it;
  const std::uint64_t start = std::uint64_t{it->first} * 16;
  const std::uint64_t size = std::uint64_t{it->second} * 16;
  if (linear < start || std::uint64_t{linear} + count > start + size) return std::nullopt;
  return std::pair{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(size)};
}

}  // namespace halcyone::pc
