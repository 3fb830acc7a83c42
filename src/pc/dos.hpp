#pragma once
// DOS as the program sees it: memory blocks in paragraphs, $-terminated string output, file
// handles over host files in the current directory, interrupt vectors and terminate.
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/memory.hpp"

namespace halcyone::pc {

class Pc;

// Thrown by Dos::terminate; the program's runner catches it. A test can call any piece of the
// program and see it end this way.
struct ProgramExit {
  int status = 0;
};

// DOS memory services (int 21h, 48h/49h/4Ah). Blocks are whole paragraphs inside the free area
// that the profile gives; the allocator takes the first block that fits, as DOS does by default.
// Blocks have no control paragraph in front of them, so a request for 0 paragraphs is refused.
class DosMemory {
 public:
  // The arena spans paragraphs [first_segment, first_segment + paragraphs). At start the whole
  // arena belongs to the program's own block (segment first_segment, its program segment prefix),
  // as DOS hands an .EXE all free memory.
  DosMemory(std::uint16_t first_segment, std::uint16_t paragraphs);

  struct Result {
    bool ok = false;
    std::uint16_t segment = 0;  // the block, when ok
    std::uint16_t largest = 0;  // on failure: the largest block that would have been possible
  };
  Result allocate(std::uint16_t paragraphs);
  bool free(std::uint16_t segment);
  // Grows or shrinks the block in place; on failure `largest` is the most it could have.
  Result resize(std::uint16_t segment, std::uint16_t paragraphs);

  std::uint16_t program_segment() const { return first_; }
  // The allocated block (its first linear byte and its size in bytes) that holds the linear byte
  // range, if one holds all of it.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> owning_block(std::uint32_t linear,
                                                                      std::uint32_t count) const;
  std::size_t blocks_in_use() const { return used_.size(); }

 private:
  std::uint16_t first_;
  std::uint32_t end_;                              // one past the arena's last paragraph
  std::map<std::uint16_t, std::uint16_t> used_;    // segment -> paragraphs
};

enum class SeekOrigin : std::uint8_t { start = 0, current = 1, end = 2 };

// DOS error codes (AX after a failed call) that the file services report.
inline constexpr std::uint16_t kDosPathNotFound = 0x03;
inline constexpr std::uint16_t kDosTooManyOpenFiles = 0x04;
inline constexpr std::uint16_t kDosAccessDenied = 0x05;
inline constexpr std::uint16_t kDosFileExists = 0x50;

// File handles over host files in the current directory (int 21h, 3Ch..42h).
class DosFiles {
 public:
  DosFiles() = default;
  ~DosFiles();
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  // Regular files only; the open never blocks.
  std::optional<std::uint16_t> open_read(std::string_view name);
  // `name`, when the current directory has no such file, is opened from `path` instead: the
  // window program's own file, wherever it was started from.
  void set_fallback(std::string name, std::string path) {
    fallback_name_ = std::move(name);
    fallback_path_ = std::move(path);
  }
  // Create or truncate with normal attributes (3Ch). A symbolic link in the name's place is never
  // followed: the call fails instead.
  std::optional<std::uint16_t> create(std::string_view name);
  // Create a new file (5Bh): fails with kDosFileExists when anything has the name already, so a
  // file it makes is the caller's own.
  struct Created {
    std::optional<std::uint16_t> handle;
    std::uint16_t error = 0;  // when there is no handle
  };
  Created create_new(std::string_view name);
  // Each returns the count it moved (0 on a bad handle); a count is 16 bits wide, so at most
  // 65,535 bytes move per call.
  std::uint16_t read(std::uint16_t handle, std::span<std::uint8_t> into);
  std::uint16_t write(std::uint16_t handle, std::span<const std::uint8_t> from);
  std::optional<std::uint32_t> seek(std::uint16_t handle, std::int32_t offset, SeekOrigin origin);
  bool close(std::uint16_t handle);
  bool remove(std::string_view name);
  std::size_t open_handles() const { return files_.size(); }

 private:
  std::map<std::uint16_t, std::FILE*> files_;
  std::string fallback_name_;
  std::string fallback_path_;
  std::uint16_t next_ = 5;  // 0..4 are the standard handles
};

}  // namespace halcyone::pc
