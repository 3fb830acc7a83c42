/*
 * Tests how frame data gets from a file into extended memory and from there, a window at a time,
 * to decoded pixels. A fill copies the stream into an extended block through a staging buffer in
 * conventional memory; a refill brings the next chunk into the window; decoding reads the window
 * and refills it when it runs out. Further tests cover the move request, the ownership of DOS
 * blocks, pixel doubling, and recording and replaying frames. Every buffer used in a move sits in
 * an allocated DOS block, because the driver refuses other conventional addresses.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "services/conventional.hpp"
#include "services/frame_stream.hpp"
#include "services/machine.hpp"
#include "services/xms_store.hpp"

namespace halcyone {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::Machine;
using testing::pattern;
using testing::StreamFile;

// Returns a copy, so the result stays as it was when later moves change the block. The range must
// lie inside the block; it isn't checked here.
Bytes block_bytes(pc::Pc& pc, std::uint16_t handle, std::size_t from, std::size_t n) {
  const auto b = pc.xms().block_bytes(handle);
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
               b.begin() + static_cast<std::ptrdiff_t>(from + n));
}

TEST(XmsStore, MoveDescriptorIsTheStandardLayout) {
  const XmsMove move{.length = 0x00010000,
                     .source_handle = 0,
                     .source_offset = real_mode_address(pc::FarPtr{0x1234, 0x0010}),
                     .destination_handle = 0x0007,
                     .destination_offset = 0x000AFFFF};
  // The far pointer 1234h:0010h is stored as 10 00 34 12, offset before segment, and the fields
  // follow each other without padding.
  const std::array<std::uint8_t, 16> expected{0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0x00,
                                              0x34, 0x12, 0x07, 0x00, 0xFF, 0xFF, 0x0A, 0x00};
  EXPECT_EQ(xms_move_bytes(move), expected);
}

TEST(XmsStore, StoresAndLoadsThroughADosBlock) {
  Machine m;
  DosBlock buffer(m.pc, 2);
  const std::uint16_t handle = xms_alloc(m.pc, 1);
  ASSERT_NE(handle, 0);
  const Bytes data = pattern(32);
  std::ranges::copy(data, buffer.bytes().begin());
  EXPECT_TRUE(xms_store(m.pc, handle, 100, buffer.far(), 32));
  EXPECT_EQ(block_bytes(m.pc, handle, 100, 32), data);
  std::ranges::fill(buffer.bytes(), 0);
  // Loads to an uneven place on purpose: 28 bytes from position 2 end at 29, so byte 30 must keep
  // the zero written above.
  EXPECT_TRUE(xms_load(m.pc, handle, 100, buffer.far(2), 28));
  const auto back = buffer.bytes();
  EXPECT_TRUE(std::equal(back.begin() + 2, back.begin() + 30, data.begin()));
  EXPECT_EQ(back[30], 0);
  xms_free(m.pc, handle);
  EXPECT_EQ(m.pc.xms().blocks_in_use(), 0u);
}

// A refused allocation leaves handle 0, which as a move's handle names conventional memory: the
// recorded frames' offsets would then land in the program's own DOS block.
TEST(XmsStore, AStoreOrLoadOnARefusedHandleMovesNothing) {
  pc::MachineProfile profile;
  profile.low_memory_bytes = 620 * 1024;
  profile.xms_free_kb = 100;
  Machine m(profile);
  // 196 KB are asked for and only 100 are free, which gives the handle 0 this test needs.
  const std::uint16_t refused = xms_alloc(m.pc, 196);
  ASSERT_EQ(refused, 0);
  DosBlock frame(m.pc, 1'000);
  std::ranges::fill(frame.bytes(), std::uint8_t{0xAB});
  const std::uint32_t program = std::uint32_t{m.pc.dos_memory().program_segment()} * 16;
  const auto before = m.pc.memory().bytes(0, pc::ConventionalMemory::kSize);
  const Bytes memory(before.begin(), before.end());
  // The first block offset read as segment:offset falls inside the program's own block.
  ASSERT_GE(32'000u, program);
  // Shows that the range would pass as one allocated DOS block, so the refusals below can't be
  // left to the driver's address check. As segment:offset, 32,000 is 0000h:7D00h, the same linear
  // address.
  ASSERT_TRUE(m.pc.dos_memory().owning_block(32'000, 16'000));
  // Nine frames of 16,000 bytes. From 80,000 on the segment half is no longer zero, so later
  // offsets name quite different places in low memory.
  for (std::uint32_t offset = 32'000; offset <= 160'000; offset += 16'000) {
    SCOPED_TRACE(offset);
    EXPECT_FALSE(xms_store(m.pc, refused, offset, frame.far(), 16'000));
    EXPECT_FALSE(xms_load(m.pc, refused, offset, frame.far(), 16'000));
  }
  const auto after = m.pc.memory().bytes(0, pc::ConventionalMemory::kSize);
  // Compares all of conventional memory, because a stray move could land anywhere in it and a load
  // would also change the frame.
  EXPECT_TRUE(std::ranges::equal(after, memory));
}

TEST(DosBlock, FreesOnceAndARefusedAllocationEndsTheProgram) {
  Machine m;
  const auto before = m.pc.dos_memory().blocks_in_use();
  {
    DosBlock a(m.pc, 16);
    DosBlock b(m.pc, 16);
    EXPECT_EQ(b.segment(), a.segment() + 16);
    EXPECT_EQ(a.bytes().size(), 256u);
    a.free();
    // The second call must do nothing, and neither may the destructor later; otherwise the count
    // would drop below the one block still held by b.
    a.free();
    EXPECT_EQ(m.pc.dos_memory().blocks_in_use(), before + 1);
  }
  EXPECT_EQ(m.pc.dos_memory().blocks_in_use(), before);

  try {
    DosBlock huge(m.pc, 0xFFFF, "picture buffer");
    FAIL() << "allocation should not succeed";
  } catch (const pc::ProgramExit& e) {
    EXPECT_EQ(e.status, 1);
  }
  EXPECT_NE(m.host.console.find("Not enough conventional memory for the picture buffer."),
            std::string::npos);
  // The machine starts in mode 13h, so the program's exit has to return to text mode for the
  // message to be readable.
  EXPECT_EQ(m.pc.vga().mode(), 3);
}

// Sizes in bytes and KB. The block must also hold the padding byte of an odd last piece: 131,070
// bytes in 128 KB leave two to spare.
struct FillCase {
  std::uint32_t total;
  std::uint16_t kb;
};

// The block holds the stream contiguously; the staging buffer is left holding the last read.
TEST(FillFromStream, CopiesTheStreamInPiecesOf65535) {
  for (const FillCase c : {FillCase{155'376, 152}, FillCase{1'000, 1}, FillCase{131'070, 128}}) {
    Machine m;
    // Ten bytes more than the total, so that reading too far would show in the file position.
    const Bytes data = pattern(c.total + 10);
    StreamFile file(m.pc, data);
    DosBlock staging(m.pc, kFrameWindowParagraphs);
    std::ranges::fill(staging.bytes(), 0xEE);
    const std::uint16_t block = xms_alloc(m.pc, c.kb);
    xms_fill_from_stream(m.pc, file.handle(), c.total, block, staging.segment());

    EXPECT_EQ(file.position(), c.total) << c.total;
    EXPECT_EQ(block_bytes(m.pc, block, 0, c.total), Bytes(data.begin(), data.begin() + c.total))
        << c.total;
    // Size of the last piece, from 1 to 65,535. Subtracting one first makes a total of 131,070
    // give 65,535 and not 0; 155,376 gives 24,306.
    const std::uint32_t last = (c.total - 1) % kStreamPiece + 1;
    const auto s = staging.bytes();
    EXPECT_TRUE(std::equal(s.begin(), s.begin() + last, data.begin() + (c.total - last)));
    if (last < kStreamPiece) {
      // What the read before the last left behind it: 155,376 is read as 65,535 + 65,535 + 24,306.
      EXPECT_EQ(s[last], c.total > kStreamPiece ? data[c.total - last - kStreamPiece + last]
                                                : std::uint8_t{0xEE});
    }
    if (c.total == 131'070) {
      // A rest of exactly 65,535 is read whole and moved as 65,536: the stale staging byte lands
      // one past the data.
      EXPECT_EQ(block_bytes(m.pc, block, c.total, 1), Bytes{0xEE});
    }
  }
}

TEST(FillFromStream, ASmallBlockKeepsTheStartWhileTheStreamMovesOnByTotal) {
  Machine m;
  const Bytes data = pattern(200'000);
  StreamFile file(m.pc, data);
  DosBlock staging(m.pc, kFrameWindowParagraphs);
  const std::uint16_t block = xms_alloc(m.pc, 64);
  // The last argument limits what goes into the block, not what is read: the file still advances
  // by 200,000, so whatever follows in the stream would be found at the right place.
  xms_fill_from_stream(m.pc, file.handle(), 200'000, block, staging.segment(), 65'536);
  EXPECT_EQ(file.position(), 200'000u);
  EXPECT_EQ(block_bytes(m.pc, block, 0, kStreamPiece),
            Bytes(data.begin(), data.begin() + kStreamPiece));
}

// A FrameStream over a block whose bytes the test lays down, the first chunk in the window.
struct StreamFixture {
  explicit StreamFixture(const Bytes& contents) : window(m.pc, kFrameWindowParagraphs) {
    // Holds 131,072 bytes, the most a test's contents may take, since they are copied in whole
    // before the store.
    staging_block = DosBlock(m.pc, 0x2000);
    // Leaves more than 1 KB beyond the contents, so a final chunk rounded up to even stays inside
    // the block.
    const auto kb = static_cast<std::uint16_t>((contents.size() + 1024) / 1024 + 1);
    stream.block = xms_alloc(m.pc, kb);
    stream.total = static_cast<std::uint32_t>(contents.size());
    stream.window = window.segment();
    std::ranges::copy(contents, staging_block.bytes().begin());
    // The driver refuses odd lengths, so an odd size is stored with one extra byte.
    xms_store(m.pc, stream.block, 0, staging_block.far(),
              static_cast<std::uint32_t>(contents.size() + (contents.size() & 1)));
    frame_stream_refill(m.pc, stream);
  }
  // Declared first so that it is built before the DOS blocks allocate from it and destroyed after
  // they have freed themselves.
  Machine m;
  DosBlock window;
  DosBlock staging_block;
  FrameStream stream;
};

struct BoundaryCase {
  const char* name;
  std::uint16_t start;  // position in the first window where the frame begins
  Bytes bytes;          // laid down from that position on, across the window's end
  Bytes frame;
  std::uint16_t position;  // in the second window afterwards
};

TEST(FrameStreamDecode, RunsAcrossTheWindowsEnd) {
  // A control byte with the high bit set repeats the next byte 256 minus control times: FDh gives
  // three. A smaller one copies that many bytes, and 0 ends the frame. In the first case FDh is
  // the window's last byte, so the 7 and the 0 are read at 0 and 1 of the next window, leaving
  // position 2.
  const BoundaryCase cases[] = {
      {"fill control byte last", 65'535, {0xFD, 7, 0}, {7, 7, 7}, 2},
      {"literal control byte last", 65'535, {0x02, 9, 8, 0}, {9, 8}, 3},
      {"value byte last", 65'534, {0xFE, 5, 0}, {5, 5}, 1},
      {"end mark last", 65'533, {0x01, 4, 0}, {4}, 0},
      {"literal straddling", 65'534, {0x04, 1, 2, 3, 4, 0}, {1, 2, 3, 4}, 4},
      {"literal ending at the end", 65'533, {0x02, 6, 7, 0}, {6, 7}, 1},
  };
  for (const auto& c : cases) {
    Bytes contents(65'536 + 16, 0x55);
    std::ranges::copy(c.bytes, contents.begin() + c.start);
    StreamFixture f(contents);
    // The fixture has already loaded the first chunk, so only the position needs to move.
    f.stream.position = c.start;
    Bytes frame(c.frame.size(), 0xAA);
    frame_stream_decode(f.m.pc, f.stream, frame);
    EXPECT_EQ(frame, c.frame) << c.name;
    EXPECT_EQ(f.stream.position, c.position) << c.name;
    EXPECT_EQ(f.stream.next_chunk, 131'072u) << c.name;  // exactly one refill
  }
}

TEST(FrameStreamRefill, TheLastChunkIsTheRestRoundedUpToEven) {
  for (const std::uint32_t rest : {5u, 6u}) {
    Bytes contents = pattern(65'536 + rest + 1);  // the block has one byte past the sequence
    contents.back() = 0x77;
    StreamFixture f(contents);
    // The stream is declared one byte shorter than the stored contents, so that the byte after its
    // end is a known 0x77.
    f.stream.total = 65'536 + rest;
    std::ranges::fill(f.window.bytes(), 0xEE);
    frame_stream_refill(f.m.pc, f.stream);
    const auto w = f.window.bytes();
    EXPECT_TRUE(std::equal(w.begin(), w.begin() + rest, contents.begin() + 65'536));
    // A rest of 5 is moved as 6 bytes and brings the 0x77 along; a rest of 6 is already even and
    // leaves the marker alone.
    EXPECT_EQ(w[rest], rest % 2 == 1 ? 0x77 : 0xEE) << rest;
    EXPECT_EQ(w[rest + 1], 0xEE);
    EXPECT_EQ(f.stream.position, 0);
  }
}

TEST(FrameStreamDecode, ConsecutiveFramesThenRewind) {
  const Bytes data{0xFE, 1, 0x01, 2, 0, 0x03, 4, 5, 6, 0, 0xFD, 8, 0};
  StreamFixture f(data);
  Bytes frame(3);
  frame_stream_decode(f.m.pc, f.stream, frame);
  EXPECT_EQ(frame, (Bytes{1, 1, 2}));
  frame_stream_decode(f.m.pc, f.stream, frame);
  EXPECT_EQ(frame, (Bytes{4, 5, 6}));
  // The third frame is left unread, so getting 1, 1, 2 again proves a return to the start and not
  // a wrap at the end.
  frame_stream_rewind(f.m.pc, f.stream);
  frame_stream_decode(f.m.pc, f.stream, frame);
  EXPECT_EQ(frame, (Bytes{1, 1, 2}));
  EXPECT_EQ(f.stream.position, 5);
}

TEST(FrameStreamDecode, DamagedFramesStayInsideTheirBuffers) {
  // A frame that overruns its size stops at its end; a sequence with no end mark at all keeps
  // cycling through what the window holds without stepping outside it.
  StreamFixture f(Bytes{0xFC, 3, 0x02, 1, 2, 0});
  Bytes frame(5, 0);
  frame_stream_decode(f.m.pc, f.stream, frame);
  // The fill gives four 3s, and the literal run of two is cut after its first byte because the
  // frame holds five.
  EXPECT_EQ(frame, (Bytes{3, 3, 3, 3, 1}));

  StreamFixture endless(Bytes(70'000, 0x81));  // fills of 127 without a single end mark
  Bytes big(1'000'000, 0);
  frame_stream_decode(endless.m.pc, endless.stream, big);
  EXPECT_EQ(std::count(big.begin(), big.end(), 0x81), 1'000'000);
}

TEST(DoubleFrame, EachPixelBecomesATwoByTwoSquare) {
  Bytes frame = pattern(16'000, 3);
  Bytes image(64'000, 0);
  double_frame(frame, image);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // The 160 by 100 frame becomes 320 by 200: the pixel at x 3, y 5 comes from column 1 of row
      // 2, which is index 321.
      ASSERT_EQ(image[y * 320 + x], frame[(y / 2) * 160 + x / 2]) << x << "," << y;
    }
  }
}

TEST(RecordedFrames, StoreByIndexAndReplayInACycle) {
  Machine m;
  DosBlock buffer(m.pc, 1);
  const RecordedFrames rec{.block = xms_alloc(m.pc, 1), .frame_size = 16, .frames = 3};
  for (std::uint8_t i = 0; i < 3; ++i) {
    std::ranges::fill(buffer.bytes(), static_cast<std::uint8_t>(10 + i));
    recorded_frames_store(m.pc, rec, i, buffer.far());
  }
  std::uint32_t offset = 0;
  std::vector<int> seen;
  for (int i = 0; i < 4; ++i) {
    // The caller keeps the offset between calls. It goes 0, 16, 32 and back to 0 after the third
    // frame, so the fourth call replays the first and leaves 16.
    recorded_frames_next(m.pc, rec, offset, buffer.far());
    // The last byte of the frame is checked, so a load that stopped short would show.
    seen.push_back(buffer.bytes()[15]);
  }
  EXPECT_EQ(seen, (std::vector<int>{10, 11, 12, 10}));
  EXPECT_EQ(offset, 16u);
}

}  // namespace
}  // namespace halcyone
