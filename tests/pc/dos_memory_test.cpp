#include <gtest/gtest.h>

#include "pc/pc.hpp"
#include "pc/fake_host.hpp"

namespace halcyone::pc {
namespace {

// An arena of 0x1000 paragraphs at 1000h whose program block has been shrunk to 100h.
class DosMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dos.resize(0x1000, 0x100).ok); }
  DosMemory dos{0x1000, 0x1000};
};

TEST(DosMemoryStart, ProgramBlockOwnsTheWholeArena) {
  DosMemory dos(0x1000, 0x1000);
  const auto r = dos.allocate(1);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.largest, 0);
  EXPECT_EQ(dos.program_segment(), 0x1000);
  EXPECT_EQ(dos.blocks_in_use(), 1u);
}

TEST_F(DosMemoryTest, FirstFitAndImpossibleRequestReportsLargest) {
  EXPECT_EQ(dos.allocate(0x100).segment, 0x1100);
  EXPECT_EQ(dos.allocate(0x200).segment, 0x1200);
  EXPECT_EQ(dos.allocate(0x100).segment, 0x1400);
  ASSERT_TRUE(dos.free(0x1200));
  // The hole at 1200h comes first for anything that fits in it.
  EXPECT_EQ(dos.allocate(0x80).segment, 0x1200);
  EXPECT_EQ(dos.allocate(0x100).segment, 0x1280);
  EXPECT_EQ(dos.allocate(0x81).segment, 0x1500);  // the 80h left at 1380h is too small

  const auto impossible = dos.allocate(0xFFFF);
  EXPECT_FALSE(impossible.ok);
  EXPECT_EQ(impossible.largest, 0x2000 - 0x1581);
  EXPECT_FALSE(dos.allocate(0).ok);
}

TEST_F(DosMemoryTest, ResizeInPlace) {
  ASSERT_EQ(dos.allocate(0x100).segment, 0x1100);
  ASSERT_EQ(dos.allocate(0x100).segment, 0x1200);
  struct Case {
    std::uint16_t segment, paragraphs;
    bool ok;
    std::uint16_t largest;
  };
  const Case cases[] = {
      {0x1100, 0x080, true, 0},       // shrink
      {0x1100, 0x100, true, 0},       // grow back into its own former room
      {0x1100, 0x101, false, 0x100},  // the next block is in the way
      {0x1200, 0xE00, true, 0},       // grow to the arena's end
      {0x1200, 0xE01, false, 0xE00},
      {0x1180, 0x010, false, 0},      // not a block
  };
  for (const Case& c : cases) {
    const auto r = dos.resize(c.segment, c.paragraphs);
    EXPECT_EQ(r.ok, c.ok) << std::hex << c.segment << " " << c.paragraphs;
    EXPECT_EQ(r.largest, c.largest) << std::hex << c.segment << " " << c.paragraphs;
  }
  EXPECT_FALSE(dos.allocate(1).ok);  // everything after 1200h is its own now
}

TEST_F(DosMemoryTest, FreeNeedsABlockStart) {
  ASSERT_EQ(dos.allocate(0x100).segment, 0x1100);
  EXPECT_FALSE(dos.free(0x1101));
  EXPECT_FALSE(dos.free(0x1300));
  EXPECT_TRUE(dos.free(0x1100));
  EXPECT_FALSE(dos.free(0x1100));
}

TEST_F(DosMemoryTest, OwningBlock) {
  ASSERT_EQ(dos.allocate(0x100).segment, 0x1100);
  ASSERT_EQ(dos.allocate(0x100).segment, 0x1200);
  using Block = std::pair<std::uint32_t, std::uint32_t>;
  EXPECT_EQ(dos.owning_block(0x11000, 0x1000), (Block{0x11000, 0x1000}));
  EXPECT_EQ(dos.owning_block(0x11FFF, 1), (Block{0x11000, 0x1000}));
  EXPECT_EQ(dos.owning_block(0x10000, 0x1000), (Block{0x10000, 0x1000}));  // the program's own
  EXPECT_FALSE(dos.owning_block(0x11FFF, 2));   // runs into the next block
  EXPECT_FALSE(dos.owning_block(0x13000, 16));  // free memory
  EXPECT_FALSE(dos.owning_block(0x0FFF0, 16));  // below the arena
}

// The arena ends at A000h and holds what the profile says is free, up to what fits above 20 KB.
TEST(PcArena, PlacedBelowVideoMemory) {
  struct Case {
    std::uint32_t low_memory_bytes;
    std::uint16_t first_segment;
  };
  const Case cases[] = {{600 * 1024, 0xA000 - 38'400},
                        {500'000, 0xA000 - 31'250},
                        {500'015, 0xA000 - 31'250},  // whole paragraphs only
                        {620 * 1024, 0x0500},
                        {640 * 1024, 0x0500}};
  testing::FakeHost host;
  for (const Case& c : cases) {
    MachineProfile profile;
    profile.low_memory_bytes = c.low_memory_bytes;
    Pc pc(profile, host);
    DosMemory& dos = pc.dos_memory();
    EXPECT_EQ(dos.program_segment(), c.first_segment) << c.low_memory_bytes;
    // What the program measures: its block after shrinking plus the largest free block.
    ASSERT_TRUE(dos.resize(dos.program_segment(), 0x800).ok);
    EXPECT_EQ(0x800 + dos.allocate(0xFFFF).largest, 0xA000 - c.first_segment);
  }
}

TEST(ConventionalMemory, ZeroAndBounded) {
  ConventionalMemory memory;
  const auto top = memory.bytes(ConventionalMemory::kSize - 16, 16);
  EXPECT_EQ(std::count(top.begin(), top.end(), 0), 16);
  memory.at(0xA000, 1)[0] = 7;
  EXPECT_EQ(memory.bytes(0xA0000, 1)[0], 7);
  EXPECT_EQ(memory.bytes(ConventionalMemory::kSize, 0).size(), 0u);
  EXPECT_THROW(memory.bytes(ConventionalMemory::kSize - 16, 17), std::out_of_range);
  EXPECT_THROW(memory.bytes(0xFFFFFFF0u, 0x20), std::out_of_range);
  EXPECT_THROW(memory.at(0xFFFF, 0x11), std::out_of_range);
}

}  // namespace
}  // namespace halcyone::pc
