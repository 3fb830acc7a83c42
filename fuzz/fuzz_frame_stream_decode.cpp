// frame_stream_decode over arbitrary blocks, windows and frame sizes.
//
// Aligned inputs set the stream up as an effect does (total within the block, which has room for
// total + 1 bytes) but may start at any byte of it, so that runs meet the window's end in every
// way; the block holds the input's bytes repeated. While the frames read lie inside the
// sequence, each decode must give what rle_decode gives over the same bytes of the block, and
// leave the stream on the byte after them. Raw inputs take every field of the FrameStream as it
// comes (a total past the block, an unaligned chunk, a foreign handle) and must only stay inside
// their buffers and end.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_check.hpp"
#include "fuzz_input.hpp"
#include "fuzz_machine.hpp"
#include "services/conventional.hpp"
#include "services/frame_stream.hpp"
#include "services/rle.hpp"
#include "services/xms_store.hpp"

namespace {

using namespace halcyone;

constexpr std::uint8_t kFrameFill = 0x5A;
constexpr std::uint8_t kStaleWindow = 0xEE;
constexpr int kMaxDecodes = 32;

// The block from offset 0: `payload` repeated so that its first byte lies at `anchor`.
void fill_block(pc::Pc& pc, std::uint16_t block, std::uint32_t block_bytes,
                const DosBlock& staging, std::span<const std::uint8_t> payload,
                std::uint32_t anchor) {
  const std::size_t n = payload.size();
  std::vector<std::uint8_t> content(block_bytes);
  const std::size_t from = (n - anchor % n) % n;  // the payload byte at block offset 0
  std::size_t filled = std::min<std::size_t>(n, content.size());
  for (std::size_t i = 0; i < filled; ++i) content[i] = payload[(from + i) % n];
  while (filled < content.size()) {  // doubling keeps the period: filled is a multiple of n
    const std::size_t piece = std::min(filled, content.size() - filled);
    std::copy_n(content.begin(), piece, content.begin() + static_cast<std::ptrdiff_t>(filled));
    filled += piece;
  }
  const auto bytes = staging.bytes();
  for (std::uint32_t offset = 0; offset < block_bytes; offset += kFrameWindowBytes) {
    const std::uint32_t length = std::min(kFrameWindowBytes, block_bytes - offset);
    std::copy_n(content.begin() + offset, length, bytes.begin());
    xms_store(pc, block, offset, staging.far(), length);
  }
  std::fill(bytes.begin(), bytes.end(), kStaleWindow);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in(data, size);
  const std::uint8_t mode = in.u8();
  const bool raw = (mode & 1) != 0;
  const std::uint16_t frame_field = in.u16();
  const std::size_t frame_size = frame_field == 0xFFFF ? kFrameWindowBytes : frame_field;
  const std::uint16_t block_kb = in.u8();
  const std::uint32_t block_bytes = std::uint32_t{block_kb} * 1024;
  std::uint32_t total = raw ? in.u32() : in.u24();
  std::uint32_t anchor = in.u24();
  const std::uint32_t raw_next_chunk = raw ? in.u32() : 0;
  const std::uint16_t raw_position = raw ? in.u16() : 0;
  const std::uint8_t raw_handle_choice = raw ? in.u8() : 0;
  const std::uint8_t raw_handle = raw ? in.u8() : 0;
  const int decodes = 1 + in.u8() % kMaxDecodes;
  const std::uint32_t rewinds = in.u32();  // bit i: rewind before decode i
  std::vector<std::uint8_t> payload;
  {
    const auto rest = in.rest();
    payload.assign(rest.begin(), rest.end());
  }
  if (payload.empty()) payload.push_back(0);

  // One machine for all inputs: a fresh one a time costs more than the decoding. Every input
  // gives back what it took, and nothing here depends on the clock.
  static fuzz::Machine& machine = *new fuzz::Machine;
  pc::Pc& pc = machine.pc;
  DosBlock window(pc, kFrameWindowParagraphs, "frame window");
  const std::uint16_t block = xms_alloc(pc, block_kb);
  FUZZ_CHECK(block != 0);

  FrameStream stream;
  stream.window = window.segment();
  if (raw) {
    fill_block(pc, block, block_bytes, window, payload, anchor);
    // The block, conventional memory, or a handle nobody holds.
    stream.block = raw_handle_choice % 3 == 0   ? block
                   : raw_handle_choice % 3 == 1 ? 0
                                                : static_cast<std::uint16_t>(block + 1 + raw_handle % 0x100);
    stream.total = total;
    stream.next_chunk = raw_next_chunk;
    stream.position = raw_position;
  } else {
    // An effect's block always has room for the sequence and one byte more.
    total = block_bytes == 0 ? 0 : std::min(total, block_bytes - 1);
    anchor = total == 0 ? 0 : anchor % total;
    fill_block(pc, block, block_bytes, window, payload, anchor);
    stream.block = block;
    stream.total = total;
    stream.next_chunk = anchor & ~(kFrameWindowBytes - 1);
    frame_stream_refill(pc, stream);
    stream.position = static_cast<std::uint16_t>(anchor & (kFrameWindowBytes - 1));
  }

  const auto sequence = pc.xms().block_bytes(block);
  // The block offset of the stream's next byte, while the stream is known to be in step with it.
  std::optional<std::uint32_t> linear;
  if (!raw && frame_size != 0) linear = anchor;

  for (int i = 0; i < decodes; ++i) {
    if ((rewinds >> i) & 1u) {
      frame_stream_rewind(pc, stream);
      if (!raw && frame_size != 0) linear = 0;
    }
    std::vector<std::uint8_t> frame(frame_size, kFrameFill);
    frame_stream_decode(pc, stream, frame);
    if (raw) continue;
    FUZZ_CHECK(stream.next_chunk % kFrameWindowBytes == 0 && stream.next_chunk >= kFrameWindowBytes);
    if (!linear) continue;

    std::vector<std::uint8_t> expected(frame_size, kFrameFill);
    const auto source = sequence.subspan(*linear, total - *linear);
    const RleResult r = rle_decode(source, expected);
    if (!r.complete && r.consumed == source.size()) {
      // The frame runs on past the sequence's end, into bytes no chunk brings in.
      linear.reset();
      continue;
    }
    FUZZ_CHECK(frame == expected);
    const std::uint32_t after = stream.next_chunk - kFrameWindowBytes + stream.position;
    FUZZ_CHECK(after == *linear + r.consumed);
    linear = after;
  }

  xms_free(pc, block);
  window.free();
  return 0;
}
