#pragma once
// A block of conventional memory from DOS (int 21h, 48h/49h), held by the effect that asked for
// it. An OffscreenFrame, a FrameWindow or a staging buffer is one of these.
#include <cstdint>
#include <span>
#include <string_view>

#include "pc/pc.hpp"

namespace halcyone {

class DosBlock {
 public:
  DosBlock() = default;
  // Allocates `paragraphs` x 16 bytes. DOS refusing is fatal: carrying on with a null segment
  // would scribble over the interrupt table; `what` names the buffer in the message.
  DosBlock(pc::Pc& pc, std::uint16_t paragraphs, std::string_view what = "buffer");
  DosBlock(DosBlock&& other) noexcept;
  DosBlock& operator=(DosBlock&& other) noexcept;
  DosBlock(const DosBlock&) = delete;
  DosBlock& operator=(const DosBlock&) = delete;
  ~DosBlock();  // frees the block if free() was not called

  // Returns the block to DOS; the effects call it in the order they must.
  void free();

  bool allocated() const { return pc_ != nullptr; }
  std::uint16_t segment() const { return segment_; }
  std::uint32_t size() const { return std::uint32_t{paragraphs_} * 16; }
  pc::FarPtr far(std::uint16_t offset = 0) const { return {segment_, offset}; }
  // The whole block, or its first `count` bytes (clamped to the block).
  std::span<std::uint8_t> bytes() const;
  std::span<std::uint8_t> bytes(std::uint32_t count) const;

 private:
  pc::Pc* pc_ = nullptr;
  std::uint16_t segment_ = 0;
  std::uint16_t paragraphs_ = 0;
};

}  // namespace halcyone
