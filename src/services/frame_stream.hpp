#pragma once
// Animations streamed from extended memory: the stream's run-length frames are copied into a
// block once, then brought back through a 64 KB window chunk by chunk while frames are decoded.
#include <cstdint>
#include <limits>
#include <span>

#include "pc/pc.hpp"

namespace halcyone {

inline constexpr std::uint32_t kFrameWindowBytes = 65'536;  // 4,096 paragraphs
inline constexpr std::uint16_t kFrameWindowParagraphs = 4'096;
inline constexpr std::uint32_t kStreamPiece = 65'535;  // one read from the stream

// Copies the next `total` bytes of `stream` into `block` from offset 0 through `staging` (a
// 65,536-byte conventional buffer at staging:0): reads of 65,535 bytes, each moved as 65,536 at an
// offset advancing by 65,535, then the rest moved with its length rounded up to even. The block
// needs room for total + 1 bytes. Moves that would reach past `block_bytes` are dropped while the
// reads still happen, so a small block keeps the start of a longer sequence and the stream still
// moves on by `total`. A short read goes unnoticed: the block keeps what it held.
void xms_fill_from_stream(pc::Pc& pc, std::uint16_t stream, std::uint32_t total,
                          std::uint16_t block, std::uint16_t staging_segment,
                          std::uint32_t block_bytes = std::numeric_limits<std::uint32_t>::max());

// One animation being played.
struct FrameStream {
  std::uint16_t block = 0;       // XMS handle holding the frame sequence from offset 0
  std::uint32_t total = 0;       // length of the sequence in bytes
  std::uint32_t next_chunk = 0;  // block offset of the next chunk, a multiple of 65,536
  std::uint16_t window = 0;      // segment of the 65,536-byte FrameWindow
  std::uint16_t position = 0;    // read position in the window
};

// Brings the next chunk (65,536 bytes, or the rest of the block rounded up to even) into the
// window; position = 0; next_chunk += 65,536.
void frame_stream_refill(pc::Pc& pc, FrameStream& stream);
// Decodes the next frame into `frame`, refilling the window whenever the position wraps; leaves
// the position on the first byte of the next frame. Damaged data cannot make it write past
// `frame`: a run is cut at the frame's end, and a frame that is full without its end mark next
// stops there. Chunks past `total` are not moved: the window keeps what it held.
void frame_stream_decode(pc::Pc& pc, FrameStream& stream, std::span<std::uint8_t> frame);
// next_chunk = 0 and a refill: the next decode gives the first frame.
void frame_stream_rewind(pc::Pc& pc, FrameStream& stream);

// 160 x 100 frame to 320 x 200 image: image (x, y) = frame (x / 2, y / 2).
void double_frame(std::span<const std::uint8_t> frame, std::span<std::uint8_t> image);

// A block of decoded frames handed from one effect to a later one: frame n raw at n x frame_size.
struct RecordedFrames {
  std::uint16_t block = 0;
  std::uint32_t frame_size = 0;
  std::uint32_t frames = 0;
};
// Stores frame `index` from conventional memory.
void recorded_frames_store(pc::Pc& pc, const RecordedFrames& recorded, std::uint32_t index,
                           pc::FarPtr from);
// Loads the frame at byte `offset` and advances it by one frame, back to 0 after the last.
void recorded_frames_next(pc::Pc& pc, const RecordedFrames& recorded, std::uint32_t& offset,
                          pc::FarPtr into);

}  // namespace halcyone
