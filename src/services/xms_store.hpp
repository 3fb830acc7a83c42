#pragma once
// The program's wrapper around the XMS driver: allocate and free blocks in KB, and move bytes
// between conventional memory and a block with the standard 16-byte move structure.
#include <array>
#include <cstdint>

#include "pc/pc.hpp"
#include "services/conventional.hpp"

namespace halcyone {

// The extended-memory move structure. Handle 0 means conventional memory, its offset field then a
// real-mode address: offset in the low word, segment in the high word.
struct XmsMove {
  std::uint32_t length = 0;  // even
  std::uint16_t source_handle = 0;
  std::uint32_t source_offset = 0;
  std::uint16_t destination_handle = 0;
  std::uint32_t destination_offset = 0;
};

// The 16 bytes the driver reads, little-endian, in field order.
std::array<std::uint8_t, 16> xms_move_bytes(const XmsMove& move);

// A conventional address as a move's offset field.
constexpr std::uint32_t real_mode_address(pc::FarPtr p) {
  return (std::uint32_t{p.segment} << 16) | p.offset;
}
inline std::uint32_t real_mode_address(const DosBlock& block, std::uint16_t offset = 0) {
  return real_mode_address(block.far(offset));
}

// Function 09h. Returns the handle, 0 when the driver refused (no caller checks: the setup's
// thresholds guard the sizes, and a store or load on handle 0 moves nothing).
std::uint16_t xms_alloc(pc::Pc& pc, std::uint16_t kb);
// Function 0Ah.
void xms_free(pc::Pc& pc, std::uint16_t handle);
// Function 0Bh with `move`; the driver's success flag, which no caller needs.
bool xms_move(pc::Pc& pc, const XmsMove& move);

// The two directions every caller uses: `length` bytes between a block offset and a
// conventional address. On handle 0, the handle of a refused allocation, they move nothing and
// return false.
bool xms_store(pc::Pc& pc, std::uint16_t handle, std::uint32_t block_offset, pc::FarPtr from,
               std::uint32_t length);
bool xms_load(pc::Pc& pc, std::uint16_t handle, std::uint32_t block_offset, pc::FarPtr into,
              std::uint32_t length);

}  // namespace halcyone
