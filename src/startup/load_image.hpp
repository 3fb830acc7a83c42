#pragma once
// The size of the load image that an executable's own header declares: the appended data starts
// on the first byte behind it. The file is untrusted: every field is checked against the file's
// size before it is used, and a header that does not add up gives no size at all.
#include <cstdint>
#include <optional>
#include <span>

namespace halcyone {

// Random access to the bytes of a file.
class FileBytes {
 public:
  virtual ~FileBytes() = default;
  virtual std::uint64_t size() = 0;
  // Fills `into` from `offset`; false when any of those bytes lies outside the file or cannot be
  // read.
  virtual bool read(std::uint64_t offset, std::span<std::uint8_t> into) = 0;
};

// FileBytes over bytes already in memory.
class SpanFileBytes final : public FileBytes {
 public:
  explicit SpanFileBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t size() override { return bytes_.size(); }
  bool read(std::uint64_t offset, std::span<std::uint8_t> into) override;

 private:
  std::span<const std::uint8_t> bytes_;
};

// ELF: the furthest of the end of its section header table, of its program header table and of
// its last segment or section with file contents. PE (an MZ header whose relocation table starts
// at 40h or later, with a pointer at 3Ch to a PE signature): the end of its last section
// (PointerToRawData + SizeOfRawData), at least SizeOfHeaders. Plain MZ: (pages - 1) * 512 + the
// bytes in the last page, the whole last page when that field is 0. Nothing for any other file,
// a damaged header or a declared image larger than the file.
std::optional<std::uint64_t> load_image_size(FileBytes& file);

}  // namespace halcyone
