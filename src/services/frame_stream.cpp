/*
 * Plays run-length coded animations held in extended memory. Filling copies the stream into a
 * block through a staging buffer; a rewind loads the first chunk into the window, and each decode
 * expands one frame from there, refilling as it goes. FrameStream carries the place between calls,
 * so the window must keep its contents from one decode to the next. Recorded frames need no
 * decoding and are moved whole.
 */
#include "services/frame_stream.hpp"

#include <algorithm>

#include "services/screen.hpp"
#include "services/xms_store.hpp"

namespace halcyone {

namespace {
// 5 becomes 6 and 6 stays 6; the XMS driver refuses odd lengths.
constexpr std::uint32_t round_up_even(std::uint32_t n) { return n + (n & 1u); }
}  // namespace

void xms_fill_from_stream(pc::Pc& pc, std::uint16_t stream, std::uint32_t total,
                          std::uint16_t block, std::uint16_t staging_segment,
                          std::uint32_t block_bytes) {
  const auto staging = pc.memory().at(staging_segment, kFrameWindowBytes);
  const auto move = [&](std::uint32_t offset, std::uint32_t length) {
    // With a block of 100,000 bytes the move at 0 fits, but the next would end at 131,071 and is
    // dropped. The 64-bit sum cannot wrap.
    if (std::uint64_t{offset} + length > block_bytes) return;
    xms_store(pc, block, offset, {staging_segment, 0}, length);
  };
  std::uint32_t remaining = total;
  std::uint32_t offset = 0;
  // Each 65,535-byte read goes out as 65,536 bytes, since moves must be even; the stale last
  // byte is overwritten by the next move.
  while (remaining >= kFrameWindowBytes) {
    pc.files().read(stream, staging.first(kStreamPiece));
    move(offset, kFrameWindowBytes);
    offset += kStreamPiece;
    // A total of 70,000 leaves 4,465 after one pass, moved below as 4,466 bytes. Each pass leaves
    // at least 1, so 0 remains only for an empty total.
    remaining -= kStreamPiece;
  }
  if (remaining == 0) return;
  pc.files().read(stream, staging.first(remaining));
  move(offset, round_up_even(remaining));
}

void frame_stream_refill(pc::Pc& pc, FrameStream& stream) {
  // Past the end of the sequence (only damaged data gets there) nothing is moved and the window
  // keeps what it held.
  if (stream.next_chunk < stream.total) {
    // For a total of 70,001 the second chunk has 4,465 bytes left and loads 4,466.
    const std::uint32_t length = std::uint64_t{stream.next_chunk} + kFrameWindowBytes < stream.total
                                     ? kFrameWindowBytes
                                     : round_up_even(stream.total - stream.next_chunk);
    xms_load(pc, stream.block, stream.next_chunk, {stream.window, 0}, length);
  }
  stream.position = 0;
  stream.next_chunk += kFrameWindowBytes;
}

void frame_stream_rewind(pc::Pc& pc, FrameStream& stream) {
  stream.next_chunk = 0;
  frame_stream_refill(pc, stream);
}

void frame_stream_decode(pc::Pc& pc, FrameStream& stream, std::span<std::uint8_t> frame) {
  const auto window = pc.memory().at(stream.window, kFrameWindowBytes);
  const auto next_byte = [&]() {
    const std::uint8_t b = window[stream.position];
    ++stream.position;
    // The 16-bit position wraps from 65,535 to 0, which signals a used-up window. The byte was
    // taken beforehand because the refill overwrites it.
    if (stream.position == 0) frame_stream_refill(pc, stream);
    return b;
  };
  const auto copy = [&](std::size_t from, std::size_t count, std::size_t& t) {
    // Only the output is cut here; the caller still moves the position past the whole run.
    const std::size_t n = std::min(count, frame.size() - t);
    std::copy_n(window.begin() + static_cast<std::ptrdiff_t>(from), n,
                frame.begin() + static_cast<std::ptrdiff_t>(t));
    t += n;
  };
  std::size_t t = 0;
  for (;;) {
    if (t == frame.size() && window[stream.position] != 0) {
      return;  // full without its end mark: damaged, stop before writing past the frame
    }
    const std::uint8_t c = next_byte();
    if (c == 0) return;
    if (c >= 0x80) {
      const std::uint8_t v = next_byte();
      // A count byte of 0xFD repeats the value 3 times, 0x80 repeats it 128 times.
      const std::size_t n = std::min<std::size_t>(256u - c, frame.size() - t);
      std::fill_n(frame.begin() + static_cast<std::ptrdiff_t>(t), n, v);
      t += n;
    } else if (std::uint32_t{stream.position} + c < kFrameWindowBytes) {
      copy(stream.position, c, t);
      stream.position = static_cast<std::uint16_t>(stream.position + c);
    } else {
      // The run straddles the window's end (or ends exactly on it): the rest comes from the
      // start of the next chunk.
      const std::uint32_t head = kFrameWindowBytes - stream.position;
      // At position 65,530 a run of 10 takes 6 bytes here and 4 after the refill, leaving the
      // position at 4. The head must be copied before the refill replaces it.
      copy(stream.position, head, t);
      frame_stream_refill(pc, stream);
      const std::uint32_t tail = c - head;
      copy(0, tail, t);
      stream.position = static_cast<std::uint16_t>(tail);
    }
  }
}

void double_frame(std::span<const std::uint8_t> frame, std::span<std::uint8_t> image) {
  constexpr int kWidth = 160;
  constexpr int kHeight = 100;
  if (frame.size() < std::size_t{kWidth} * kHeight || image.size() < kFrameBytes) return;
  for (int y = 0; y < kHeight; ++y) {
    const std::uint8_t* src = frame.data() + y * kWidth;
    std::uint8_t* row = image.data() + 2 * y * kScreenWidth;
    for (int x = 0; x < kWidth; ++x) {
      row[2 * x] = src[x];
      row[2 * x + 1] = src[x];
    }
    std::copy_n(row, kScreenWidth, row + kScreenWidth);
  }
}

void recorded_frames_store(pc::Pc& pc, const RecordedFrames& recorded, std::uint32_t index,
                           pc::FarPtr from) {
  xms_store(pc, recorded.block, index * recorded.frame_size, from, recorded.frame_size);
}

void recorded_frames_next(pc::Pc& pc, const RecordedFrames& recorded, std::uint32_t& offset,
                          pc::FarPtr into) {
  xms_load(pc, recorded.block, offset, into, recorded.frame_size);
  offset += recorded.frame_size;
  // With three frames of 16,000 bytes, loading at 32,000 brings the offset to 48,000, which
  // returns to 0.
  if (offset >= recorded.frame_size * recorded.frames) offset = 0;
}

}  // namespace halcyone
