// load_image_size over arbitrary file heads. The file is the input itself, then the same bytes
// followed by a zero-filled tail of up to 16 MiB (read as a sparse file would be), then the same
// again behind a reader whose reads start failing after a while.
//
// A size, when there is one, lies inside the file; data appended behind an image, which is what
// the program file is, never changes the size its header declares; and a reader that fails can
// only take a size away, never give a different one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "fuzz_check.hpp"
#include "fuzz_input.hpp"
#include "startup/load_image.hpp"

namespace {

using halcyone::FileBytes;

// The bytes, then `tail` zero bytes.
class PaddedFile final : public FileBytes {
 public:
  PaddedFile(std::span<const std::uint8_t> bytes, std::uint64_t tail) : bytes_(bytes), tail_(tail) {}
  std::uint64_t size() override { return bytes_.size() + tail_; }
  bool read(std::uint64_t offset, std::span<std::uint8_t> into) override {
    if (offset > size() || into.size() > size() - offset) return false;
    if (into.empty()) return true;
    const std::size_t held =
        offset < bytes_.size()
            ? std::min<std::size_t>(into.size(), bytes_.size() - static_cast<std::size_t>(offset))
            : 0;
    if (held != 0) std::memcpy(into.data(), bytes_.data() + offset, held);
    std::memset(into.data() + held, 0, into.size() - held);
    return true;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::uint64_t tail_;
};

// A file whose reads fail from the `working`-th on, as a disk error would make them.
class FailingFile final : public FileBytes {
 public:
  FailingFile(FileBytes& file, int working) : file_(file), working_(working) {}
  std::uint64_t size() override { return file_.size(); }
  bool read(std::uint64_t offset, std::span<std::uint8_t> into) override {
    if (working_ <= 0) return false;
    --working_;
    return file_.read(offset, into);
  }

 private:
  FileBytes& file_;
  int working_;
};

constexpr std::uint64_t kMaxTail = 16u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  halcyone::fuzz::FuzzInput in(data, size);
  const std::uint64_t tail = in.u24() % (kMaxTail + 1);
  const int working_reads = in.u8() % 8;
  const auto head = in.rest();

  halcyone::SpanFileBytes plain(head);
  const std::optional<std::uint64_t> image = halcyone::load_image_size(plain);
  if (image) {
    FUZZ_CHECK(*image <= head.size());
    // The parser is a pure function of the bytes.
    FUZZ_CHECK(halcyone::load_image_size(plain) == image);
  }

  PaddedFile padded(head, tail);
  const std::optional<std::uint64_t> padded_image = halcyone::load_image_size(padded);
  if (padded_image) FUZZ_CHECK(*padded_image <= padded.size());
  if (image) FUZZ_CHECK(padded_image == image);

  FailingFile failing(padded, working_reads);
  const std::optional<std::uint64_t> failing_image = halcyone::load_image_size(failing);
  if (failing_image) FUZZ_CHECK(failing_image == padded_image);
  return 0;
}
