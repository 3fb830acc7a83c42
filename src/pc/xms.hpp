#pragma once
// An XMS 2.0 driver: detection through the multiplex interrupt (4300h, 4310h), query free memory,
// allocate, free and move with the 16-byte move structure of the XMS standard.
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "pc/memory.hpp"

namespace halcyone::pc {

class ConventionalMemory;
class DosMemory;

// XMS error codes (BL) that this driver reports.
inline constexpr std::uint8_t kXmsOutOfMemory = 0xA0;
inline constexpr std::uint8_t kXmsNoHandles = 0xA1;
inline constexpr std::uint8_t kXmsInvalidHandle = 0xA2;
inline constexpr std::uint8_t kXmsInvalidSourceHandle = 0xA3;
inline constexpr std::uint8_t kXmsInvalidSourceOffset = 0xA4;
inline constexpr std::uint8_t kXmsInvalidDestHandle = 0xA5;
inline constexpr std::uint8_t kXmsInvalidDestOffset = 0xA6;
inline constexpr std::uint8_t kXmsInvalidLength = 0xA7;

class XmsDriver {
 public:
  XmsDriver(bool present, std::uint16_t free_kb, ConventionalMemory& memory, DosMemory& dos);

  // Multiplex interrupt 2Fh: AX = 4300h returns AL = 80h when installed; 4310h gives the entry.
  std::uint8_t multiplex_4300() const { return present_ ? 0x80 : 0x00; }
  bool present() const { return present_; }

  struct Result {
    bool ok = false;          // AX = 1
    std::uint8_t error = 0;   // BL when not ok
    std::uint16_t value = 0;  // handle (09h) or largest free block in KB (08h)
    std::uint16_t total = 0;  // 08h: total free KB (DX)
  };
  Result query_free() const;                  // function 08h
  Result allocate(std::uint16_t kb);          // function 09h
  Result free(std::uint16_t handle);          // function 0Ah
  // Function 0Bh with the 16-byte move structure (little-endian: length, source handle, source
  // offset, destination handle, destination offset). Handle 0 means a real-mode segment:offset in
  // conventional memory, which must lie inside one allocated DOS block. An odd length or any part
  // outside its block or allocation refuses the move and changes nothing.
  Result move(std::span<const std::uint8_t, 16> descriptor);

  std::size_t blocks_in_use() const { return blocks_.size(); }
  // The bytes of a block, for tests and tools.
  std::span<const std::uint8_t> block_bytes(std::uint16_t handle) const;

 private:
  bool present_;
  std::uint32_t free_kb_;
  ConventionalMemory& memory_;
  DosMemory& dos_;
  std::map<std::uint16_t, ZeroedBytes> blocks_;
  std::uint16_t next_handle_ = 1;
};

}  // namespace halcyone::pc
