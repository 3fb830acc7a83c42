/*
 * Checks how a module is copied out of a larger file: first the split of its length into DOS-sized
 * reads, then a real copy through the simulated DOS files and a transfer buffer. The stream
 * position is the shared state: a copy starts where the stream stands and leaves it behind the
 * module, with or without an output file.
 */
#include <gtest/gtest.h>

#include <vector>

#include "startup/program_fixture.hpp"
#include "startup/run_demo.hpp"

namespace halcyone {
namespace {

TEST(CopyModule, PiecesOfTheLargestDosReadThenTheRest) {
  using Pieces = std::vector<std::uint16_t>;
  // Four full reads make 262,140 bytes, which leaves 267,992 - 262,140 = 5,852 for the last piece.
  EXPECT_EQ(module_copy_pieces(267'992), (Pieces{65'535, 65'535, 65'535, 65'535, 5'852}));
  EXPECT_EQ(module_copy_pieces(173'535), (Pieces{65'535, 65'535, 42'465}));
  EXPECT_EQ(module_copy_pieces(100), (Pieces{100}));
}

TEST(CopyModule, CopiesTheNextBytesOfTheStream) {
  // Declared first so that it outlives the machine; the relative file names below land in it.
  testing::ScratchDirectory directory;
  std::vector<std::uint8_t> source(200'000);
  for (std::size_t i = 0; i < source.size(); ++i)
    source[i] = static_cast<std::uint8_t>(i * 13 + (i >> 9));
  testing::write_file("source.bin", source);

  testing::ScriptHost host;
  pc::Pc pc(pc::MachineProfile{}, host);
  shrink_own_block(pc);
  const auto buffer = pc.dos_memory().allocate(kTransferParagraphs);
  ASSERT_TRUE(buffer.ok);
  const auto stream = pc.files().open_read("source.bin");
  const auto temporary = pc.files().create("copy.bin");
  ASSERT_TRUE(stream && temporary);
  // A start other than 0 shows that the copy goes on from the current position.
  pc.files().seek(*stream, 1'000, pc::SeekOrigin::start);

  copy_module(pc, *stream, temporary, buffer.segment, 173'535);
  // Seeking by 0 from the current position moves nothing and reports where the stream stands.
  EXPECT_EQ(pc.files().seek(*stream, 0, pc::SeekOrigin::current), 1'000u + 173'535);
  copy_module(pc, *stream, std::nullopt, buffer.segment, 10'000);  // passes over without a file
  EXPECT_EQ(pc.files().seek(*stream, 0, pc::SeekOrigin::current), 1'000u + 173'535 + 10'000);
  pc.files().close(*temporary);

  std::ifstream copy("copy.bin", std::ios::binary);
  const std::vector<std::uint8_t> copied{std::istreambuf_iterator<char>(copy), {}};
  EXPECT_EQ(copied,
            std::vector<std::uint8_t>(source.begin() + 1'000, source.begin() + 1'000 + 173'535));
}

}  // namespace
}  // namespace halcyone
