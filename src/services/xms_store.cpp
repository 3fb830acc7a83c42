/*
 * Moves data to and from extended memory through the XMS driver. xms_store and xms_load describe a
 * transfer as an XmsMove with handle 0 on the conventional side; xms_move packs it into bytes and
 * passes them to the driver. A block belongs to the caller from xms_alloc until xms_free.
 */
#include "services/xms_store.hpp"

namespace halcyone {

namespace {
void put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
  put16(p, static_cast<std::uint16_t>(v));
  put16(p + 2, static_cast<std::uint16_t>(v >> 16));
}
}  // namespace

// Packed field by field because the driver's layout has no gaps: source_offset sits at byte 6,
// where a compiler would normally align the struct's 32-bit member to 8.
std::array<std::uint8_t, 16> xms_move_bytes(const XmsMove& move) {
  std::array<std::uint8_t, 16> b{};
  put32(&b[0], move.length);
  put16(&b[4], move.source_handle);
  put32(&b[6], move.source_offset);
  put16(&b[10], move.destination_handle);
  put32(&b[12], move.destination_offset);
  return b;
}

std::uint16_t xms_alloc(pc::Pc& pc, std::uint16_t kb) {
  const auto r = pc.xms().allocate(kb);
  return r.ok ? r.value : 0;
}

void xms_free(pc::Pc& pc, std::uint16_t handle) { pc.xms().free(handle); }

bool xms_move(pc::Pc& pc, const XmsMove& move) {
  const auto bytes = xms_move_bytes(move);
  return pc.xms_move(bytes).ok;
}

bool xms_store(pc::Pc& pc, std::uint16_t handle, std::uint32_t block_offset, pc::FarPtr from,
               std::uint32_t length) {
  // Handle 0 is what a refused allocation gave; as a move's handle it would name conventional
  // memory, and the block offset would land in the program's own memory.
  if (handle == 0) return false;
  // The conventional side is segment and offset, not a linear address: 1234h:0010h goes in as
  // 12340010h.
  return xms_move(pc, XmsMove{.length = length,
                              .source_handle = 0,
                              .source_offset = real_mode_address(from),
                              .destination_handle = handle,
                              .destination_offset = block_offset});
}

bool xms_load(pc::Pc& pc, std::uint16_t handle, std::uint32_t block_offset, pc::FarPtr into,
              std::uint32_t length) {
  // With handle 0 the block offset would be taken as a real-mode address, and the load would copy
  // from conventional memory instead of a block.
  if (handle == 0) return false;
  return xms_move(pc, XmsMove{.length = length,
                              .source_handle = handle,
                              .source_offset = block_offset,
                              .destination_handle = 0,
                              .destination_offset = real_mode_address(into)});
}

}  // namespace halcyone
