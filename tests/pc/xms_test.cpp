/*
 * Builds 16-byte move requests and runs them through the extended-memory driver, which shares
 * conventional memory and the DOS arena with the test. In a request, handle 0 makes the offset a
 * segment:offset address that must lie within one allocated DOS block; another handle makes it a
 * plain offset into that extended block. The tests cover allocation, both directions of copying,
 * refusals, overlap, and the time a move costs.
 */
#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <vector>

#include "pc/fake_host.hpp"
#include "pc/pc.hpp"

namespace halcyone::pc {
namespace {

std::array<std::uint8_t, 16> descriptor(std::uint32_t length, std::uint16_t source_handle,
                                        std::uint32_t source_offset, std::uint16_t dest_handle,
                                        std::uint32_t dest_offset) {
  std::array<std::uint8_t, 16> d{};
  // Writes the low byte first, whatever the byte order of the machine running the test: 0x11000 in
  // four bytes becomes 00 10 01 00. The fields are packed without gaps and add up to 16 bytes.
  auto put = [&](std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) d[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put(0, length, 4);
  put(4, source_handle, 2);
  put(6, source_offset, 4);
  put(10, dest_handle, 2);
  put(12, dest_offset, 4);
  return d;
}

// The segment goes in the high half, so once stored low byte first the offset comes before the
// segment.
constexpr std::uint32_t far(std::uint16_t segment, std::uint16_t offset) {
  return std::uint32_t{segment} << 16 | offset;
}

// A machine whose program block is 100h paragraphs at 1000h, with a 64 KB DOS buffer at 1100h and
// a 2 KB extended-memory block.
class XmsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program block has to shrink before anything else can be allocated at a known place. With
    // 100h paragraphs kept, the next block starts right behind it at 1100h.
    ASSERT_TRUE(dos.resize(0x1000, 0x100).ok);
    ASSERT_EQ(dos.allocate(0x1000).segment, 0x1100);
    const auto a = xms.allocate(2);
    ASSERT_TRUE(a.ok);
    handle = a.value;
    auto buffer = memory.at(0x1100, 0x10000);
    // Byte n of the buffer holds n + 1 modulo 256, so a copy from the wrong offset usually shows.
    std::iota(buffer.begin(), buffer.end(), std::uint8_t{1});
  }
  // The driver is built from the memory and the arena, so they are declared before it.
  ConventionalMemory memory;
  DosMemory dos{0x1000, 0x3000};
  XmsDriver xms{true, 4000, memory, dos};
  std::uint16_t handle = 0;
};

TEST_F(XmsTest, QueryAllocateFree) {
  auto q = xms.query_free();
  EXPECT_TRUE(q.ok);
  EXPECT_EQ(q.value, 3998);
  EXPECT_EQ(q.total, 3998);

  const auto too_big = xms.allocate(3999);
  EXPECT_FALSE(too_big.ok);
  EXPECT_EQ(too_big.error, kXmsOutOfMemory);
  // Exactly what is left can be taken: 4000 less the fixture's 2. After that a query reports an
  // error as well as zero.
  const auto rest = xms.allocate(3998);
  ASSERT_TRUE(rest.ok);
  EXPECT_NE(rest.value, 0);
  EXPECT_NE(rest.value, handle);
  q = xms.query_free();
  EXPECT_FALSE(q.ok);
  EXPECT_EQ(q.error, kXmsOutOfMemory);
  EXPECT_EQ(q.value, 0);

  EXPECT_TRUE(xms.free(rest.value).ok);
  // A freed handle is no longer valid, so freeing it twice is an error and does not add to the
  // free total.
  EXPECT_EQ(xms.free(rest.value).error, kXmsInvalidHandle);
  EXPECT_EQ(xms.free(0).error, kXmsInvalidHandle);
  EXPECT_EQ(xms.query_free().value, 3998);
  EXPECT_EQ(xms.blocks_in_use(), 1u);
  EXPECT_EQ(xms.block_bytes(handle).size(), 2048u);
}

TEST(Xms, AbsentDriverHasNothingToGive) {
  ConventionalMemory memory;
  DosMemory dos(0x1000, 0x1000);
  XmsDriver xms(false, 4000, memory, dos);
  EXPECT_EQ(xms.multiplex_4300(), 0x00);
  EXPECT_EQ(xms.query_free().value, 0);
  EXPECT_FALSE(xms.allocate(1).ok);
  EXPECT_EQ(XmsDriver(true, 4000, memory, dos).multiplex_4300(), 0x80);
}

TEST_F(XmsTest, ConventionalAddressIsSegmentAndOffset) {
  // 10F0h:0120h and 1100h:0020h are the same byte; a linear reading of either is elsewhere.
  const auto in = descriptor(16, 0, far(0x10F0, 0x0120), handle, 0);
  ASSERT_TRUE(xms.move(in).ok);
  const auto block = xms.block_bytes(handle);
  // 10F0h times 16 plus 120h is 11020h, which is 20h bytes into the buffer at 11000h.
  const auto expected = memory.bytes(0x11020, 16);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), block.begin()));

  const auto out = descriptor(16, handle, 0, 0, far(0x1200, 0x0002));
  ASSERT_TRUE(xms.move(out).ok);
  const auto back = memory.bytes(0x12002, 16);
  EXPECT_TRUE(std::equal(back.begin(), back.end(), block.begin()));
}

TEST_F(XmsTest, RefusedMovesChangeNothing) {
  struct Case {
    const char* what;
    std::array<std::uint8_t, 16> d;
    std::uint8_t error;
  };
  // Each case breaks one rule. 2040 + 16 passes the block's 2048 bytes, and 0xFFFFFFFF + 2 would
  // wrap to 1 in 32 bits. 10FFh:0008h is 10FF8h, so 16 bytes cross from the program block into the
  // buffer at 11000h, although both are allocated. 2100h is the first segment after the buffer.
  // The linear address 0x11000 is read as 0001h:1000h, which is 1010h and below the arena.
  const Case cases[] = {
      {"odd length", descriptor(15, 0, far(0x1100, 0), handle, 0), kXmsInvalidLength},
      {"past the block's end", descriptor(16, 0, far(0x1100, 0), handle, 2040),
       kXmsInvalidDestOffset},
      {"offset past the end", descriptor(2, 0, far(0x1100, 0), handle, 0xFFFFFFFF),
       kXmsInvalidDestOffset},
      {"read past the block", descriptor(2050, handle, 0, 0, far(0x1100, 0)),
       kXmsInvalidSourceOffset},
      {"unknown source", descriptor(2, 7, 0, 0, far(0x1100, 0)), kXmsInvalidSourceHandle},
      {"unknown destination", descriptor(2, 0, far(0x1100, 0), 7, 0), kXmsInvalidDestHandle},
      {"across two DOS blocks", descriptor(16, 0, far(0x10FF, 8), handle, 0),
       kXmsInvalidSourceOffset},
      {"free conventional memory", descriptor(16, 0, far(0x2100, 0), handle, 0),
       kXmsInvalidSourceOffset},
      {"below the arena", descriptor(16, 0, far(0x0800, 0), handle, 0), kXmsInvalidSourceOffset},
      {"beyond 1 MiB", descriptor(32, 0, far(0xFFFF, 0xFFF0), handle, 0),
       kXmsInvalidSourceOffset},
      {"into free conventional memory", descriptor(16, handle, 0, 0, far(0x2100, 0)),
       kXmsInvalidDestOffset},
      {"a linear address", descriptor(16, 0, 0x11000, handle, 0), kXmsInvalidSourceOffset},
  };
  // Both snapshots are copies taken before the first move, since comparing with a live view would
  // prove nothing.
  const std::vector<std::uint8_t> block_before(xms.block_bytes(handle).begin(),
                                               xms.block_bytes(handle).end());
  const auto all = memory.bytes(0, ConventionalMemory::kSize);
  const std::vector<std::uint8_t> memory_before(all.begin(), all.end());
  for (const Case& c : cases) {
    const auto r = xms.move(c.d);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_EQ(r.error, c.error) << c.what;
  }
  EXPECT_TRUE(std::equal(block_before.begin(), block_before.end(),
                         xms.block_bytes(handle).begin()));
  EXPECT_TRUE(std::equal(memory_before.begin(), memory_before.end(), all.begin()));
}

TEST_F(XmsTest, WholeBufferAndBlockToBlock) {
  // The largest move the program makes: a whole 64 KB buffer, to the end of a block exactly.
  const auto big = xms.allocate(64);
  ASSERT_TRUE(big.ok);
  ASSERT_TRUE(xms.move(descriptor(65'536, 0, far(0x1100, 0), big.value, 0)).ok);
  // The last byte of the buffer is at 11000h + FFFFh, which shows that all 65,536 bytes were
  // moved.
  EXPECT_EQ(xms.block_bytes(big.value)[65'535], memory.bytes(0x20FFF, 1)[0]);

  ASSERT_TRUE(xms.move(descriptor(2048, big.value, 1000, handle, 0)).ok);
  EXPECT_EQ(xms.block_bytes(handle)[0], xms.block_bytes(big.value)[1000]);
  // An offset equal to the block's size is accepted when there is nothing to move.
  EXPECT_TRUE(xms.move(descriptor(0, handle, 2048, big.value, 65'536)).ok);  // empty, at the ends
}

TEST_F(XmsTest, OverlapInOneBlockMovesAsIfThroughABuffer) {
  ASSERT_TRUE(xms.move(descriptor(8, 0, far(0x1100, 0), handle, 0)).ok);  // 1..8
  // Source and destination share bytes 2 to 5. A plain ascending byte copy would read its own
  // output and give 1, 2, 1, 2, 1, 2, 1, 2; the move back below covers the other direction.
  ASSERT_TRUE(xms.move(descriptor(6, handle, 0, handle, 2)).ok);
  const auto b = xms.block_bytes(handle);
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin(), b.begin() + 8),
            (std::vector<std::uint8_t>{1, 2, 1, 2, 3, 4, 5, 6}));
  ASSERT_TRUE(xms.move(descriptor(6, handle, 2, handle, 0)).ok);
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin(), b.begin() + 8),
            (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 5, 6}));
}

TEST(PcXms, MoveChargesOnlyWhenItSucceeds) {
  testing::FakeHost host;
  Pc pc(MachineProfile{}, host);
  const std::uint16_t program = pc.dos_memory().program_segment();
  const auto block = pc.xms().allocate(64);
  ASSERT_TRUE(block.ok);
  ASSERT_TRUE(pc.xms_move(descriptor(64'000, 0, far(program, 0), block.value, 0)).ok);
  EXPECT_EQ(pc.now(), 64'000 * kXmsMoveNsPerByte);
  // One byte more would still fit the 65,536-byte block; the odd length is what gets it refused,
  // and the clock must not move.
  EXPECT_FALSE(pc.xms_move(descriptor(64'001, 0, far(program, 0), block.value, 0)).ok);
  EXPECT_EQ(pc.now(), 64'000 * kXmsMoveNsPerByte);
}

}  // namespace
}  // namespace halcyone::pc
