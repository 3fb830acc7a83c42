#include "pc/xms.hpp"

#include <cstring>
#include <optional>

#include "pc/dos.hpp"
#include "pc/memory.hpp"

namespace halcyone::pc {

namespace {

std::uint16_t le16(std::span<const std::uint8_t, 16> d, std::size_t at) {
  return static_cast<std::uint16_t>(d[at] | d[at + 1] << 8);
}

std::uint32_t le32(std::span<const std::uint8_t, 16> d, std::size_t at) {
  return std::uint32_t{le16(d, at)} | std::uint32_t{le16(d, at + 2)} << 16;
}

}  // namespace

// The free extended memory is one pool: blocks come out of it and go back whole, so the largest
// free block is always all that is free.
XmsDriver::XmsDriver(bool present, std::uint16_t free_kb, ConventionalMemory& memory,
                     DosMemory& dos)
    : present_(present), free_kb_(present ? free_kb : 0), memory_(memory), dos_(dos) {}

XmsDriver::Result XmsDriver::query_free() const {
  Result r;
  r.value = static_cast<std::uint16_t>(free_kb_);
  r.total = static_cast<std::uint16_t>(free_kb_);
  r.ok = free_kb_ != 0;
  if (!r.ok) r.error = kXmsOutOfMemory;
  return r;
}

XmsDriver::Result XmsDriver::allocate(std::uint16_t kb) {
  Result r;
  if (kb > free_kb_) {
    r.error = kXmsOutOfMemory;
    return r;
  }
  // Handles are nonzero: 0 names conventional memory in a move.
  std::uint32_t tries = 0;
  while (next_handle_ == 0 || blocks_.contains(next_handle_)) {
    if (++tries > 0x10000) {
      r.error = kXmsNoHandles;
      return r;
    }
    ++next_handle_;
  }
  const std::uint16_t handle = next_handle_++;
  blocks_.emplace(handle, ZeroedBytes(std::size_t{kb} * 1024));
  free_kb_ -= kb;
  r.ok = true;
  r.value = handle;
  return r;
}

XmsDriver::Result XmsDriver::free(std::uint16_t handle) {
  Result r;
  const auto it = blocks_.find(handle);
  if (it == blocks_.end()) {
    r.error = kXmsInvalidHandle;
    return r;
  }
  free_kb_ += static_cast<std::uint32_t>(it->second.size() / 1024);
  blocks_.erase(it);
  r.ok = true;
  return r;
}

XmsDriver::Result XmsDriver::move(std::span<const std::uint8_t, 16> descriptor) {
  Result r;
  const std::uint32_t length = le32(descriptor, 0);
  if (length % 2 != 0) {
    r.error = kXmsInvalidLength;
    return r;
  }
  // One side of the move: handle 0 is a real-mode segment:offset (offset in the low word) that
  // must lie inside one DOS block; any other handle is a byte offset inside that block.
  auto resolve = [&](std::uint16_t handle, std::uint32_t offset, std::uint8_t bad_handle,
                     std::uint8_t bad_offset) -> std::optional<std::uint8_t*> {
    if (handle == 0) {
      const FarPtr at{static_cast<std::uint16_t>(offset >> 16),
                      static_cast<std::uint16_t>(offset & 0xFFFF)};
      const std::uint32_t linear = at.linear();
      if (std::uint64_t{linear} + length > ConventionalMemory::kSize ||
          !dos_.owning_block(linear, length)) {
        r.error = bad_offset;
        return std::nullopt;
      }
      return memory_.bytes(linear, length).data();
    }
    const auto it = blocks_.find(handle);
    if (it == blocks_.end()) {
      r.error = bad_handle;
      return std::nullopt;
    }
    if (std::uint64_t{offset} + length > it->second.size()) {
      r.error = bad_offset;
      return std::nullopt;
    }
    return it->second.data() + offset;
  };
  const auto source = resolve(le16(descriptor, 4), le32(descriptor, 6), kXmsInvalidSourceHandle,
                              kXmsInvalidSourceOffset);
  if (!source) return r;
  const auto destination = resolve(le16(descriptor, 10), le32(descriptor, 12),
                                   kXmsInvalidDestHandle, kXmsInvalidDestOffset);
  if (!destination) return r;
  // Source and destination may overlap inside one block (or one conventional range).
  if (length != 0) std::memmove(*destination, *source, length);
  r.ok = true;
  return r;
}

std::span<const std::uint8_t> XmsDriver::block_bytes(std::uint16_t handle) const {
  const auto it = blocks_.find(handle);
  if (it == blocks_.end()) return {};
  return it->second;
}

}  // namespace halcyone::pc
