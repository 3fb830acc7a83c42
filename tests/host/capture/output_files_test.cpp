#include "host/capture/output_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "startup/program_fixture.hpp"

namespace halcyone {
namespace {

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// An output is written beside the file it names and takes the name only when committed, with
// the mode the old file had; one that is discarded leaves the old file as it was.
TEST(OutputFile, ReplacesAFileOnlyWhenCommitted) {
  testing::ScratchDirectory directory;
  testing::write_file("kept.txt", {'o', 'l', 'd'});
  std::filesystem::permissions("kept.txt", std::filesystem::perms(0640));
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "discarded");
    OutputFile file;
    ASSERT_FALSE(file.open("kept.txt"));
    ASSERT_NE(file.write_path(), "kept.txt");
    std::ofstream(file.write_path()) << "new";
    EXPECT_EQ(read_text("kept.txt"), "old");
    if (commit) {
      ASSERT_FALSE(file.commit());
    } else {
      file.discard();
    }
    EXPECT_EQ(read_text("kept.txt"), commit ? "new" : "old");
    EXPECT_EQ(std::filesystem::status("kept.txt").permissions(), std::filesystem::perms(0640));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1) << "no side file";
  }
  OutputFile device;
  ASSERT_FALSE(device.open("/dev/null"));
  EXPECT_EQ(device.write_path(), "/dev/null") << "written in place";
  EXPECT_FALSE(device.commit());
  OutputFile folder;
  EXPECT_TRUE(folder.open("."));
}

}  // namespace
}  // namespace halcyone
