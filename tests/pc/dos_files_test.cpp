/*
 * Exercises DosFiles against a real POSIX file system, checking both the values its calls return
 * and what is left on disk. The fixture moves the process into a new empty directory, so the bare
 * names given to DosFiles land there. Files are prepared and inspected through the standard
 * library rather than DosFiles, which keeps its results from vouching for themselves. Because the
 * current directory belongs to the whole process, these tests cannot share a process with threads
 * that rely on it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pc/dos.hpp"

namespace halcyone::pc {
namespace {

namespace fs = std::filesystem;

// The span only views the caller's characters, so they must outlive it; string literals do.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void put(const fs::path& p, std::string_view text) {
  // The temporary stream closes at the end of the statement, so the text is on disk before
  // DosFiles opens the name.
  std::ofstream(p, std::ios::binary) << text;
}

// Listing the directory takes a descriptor of its own. That adds the same amount to each count, so
// compare two results rather than reading one as exact.
std::size_t open_descriptors() {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
}

// Runs each test inside a fresh temporary directory, as the program's current directory.
class DosFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "dosfiles-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and pattern then
    // holds the real name.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    // Leave the directory before deleting it, so later tests don't start in one that is gone.
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }
  fs::path dir_, previous_;
};

TEST_F(DosFilesTest, CreateWriteSeekReadRemove) {
  DosFiles files;
  // The old text is longer than the new, so a create that failed to truncate would leave a tail
  // behind.
  put("halcyone.tmp", "old contents that must go");
  const auto w = files.create("halcyone.tmp");
  ASSERT_TRUE(w);
  EXPECT_EQ(*w, 5);  // the first handle after the standard ones
  EXPECT_EQ(files.write(*w, bytes_of("hello world")), 11);
  EXPECT_TRUE(files.close(*w));
  EXPECT_EQ(contents("halcyone.tmp"), "hello world");

  const auto r = files.open_read("halcyone.tmp");
  ASSERT_TRUE(r);
  std::vector<std::uint8_t> buffer(16);
  EXPECT_EQ(files.seek(*r, 6, SeekOrigin::start), 6u);
  EXPECT_EQ(files.read(*r, buffer), 5);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 5), "world");
  EXPECT_EQ(files.read(*r, buffer), 0);  // at the end
  EXPECT_EQ(files.seek(*r, -5, SeekOrigin::end), 6u);
  EXPECT_EQ(files.seek(*r, -2, SeekOrigin::current), 4u);
  EXPECT_EQ(files.read(*r, std::span(buffer).first(3)), 3);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 3), "o w");
  // The position is 7 after the three-byte read from 4, so this would land at -13.
  EXPECT_FALSE(files.seek(*r, -20, SeekOrigin::current));
  EXPECT_EQ(files.seek(*r, 0, SeekOrigin::current), 7u);  // a refused seek leaves it
  EXPECT_EQ(files.write(*r, bytes_of("x")), 0);           // opened for reading only

  EXPECT_TRUE(files.close(*r));
  EXPECT_FALSE(files.close(*r));
  EXPECT_TRUE(files.remove("halcyone.tmp"));
  EXPECT_FALSE(fs::exists("halcyone.tmp"));
  EXPECT_FALSE(files.remove("halcyone.tmp"));
  EXPECT_FALSE(files.open_read("halcyone.tmp"));
}

// A request for 70,000 bytes is cut to 65,535, not wrapped to 4,464. The position and the file
// size show that the bytes moved match the count returned.
TEST_F(DosFilesTest, CountsAreSixteenBit) {
  put("big", std::string(70'000, 'b'));
  DosFiles files;
  const auto r = files.open_read("big");
  ASSERT_TRUE(r);
  std::vector<std::uint8_t> buffer(70'000);
  EXPECT_EQ(files.read(*r, buffer), 65'535);
  EXPECT_EQ(files.seek(*r, 0, SeekOrigin::current), 65'535u);
  const auto w = files.create("copy");
  ASSERT_TRUE(w);
  EXPECT_EQ(files.write(*w, buffer), 65'535);
  EXPECT_EQ(fs::file_size("copy"), 65'535u);
}

TEST_F(DosFilesTest, BadHandlesMoveNothing) {
  DosFiles files;
  std::vector<std::uint8_t> buffer(4);
  // Handle 5 is the first one DosFiles gives out, but nothing has been opened here.
  for (const std::uint16_t handle : {0, 1, 5, 0xFFFF}) {
    EXPECT_EQ(files.read(handle, buffer), 0);
    EXPECT_EQ(files.write(handle, buffer), 0);
    EXPECT_FALSE(files.seek(handle, 0, SeekOrigin::start));
    EXPECT_FALSE(files.close(handle));
  }
}

TEST_F(DosFilesTest, LowestFreeHandleAndCloseAtDestruction) {
  put("a", "a");
  const std::size_t before = open_descriptors();
  {
    // The inner scope destroys DosFiles with three files still open, so the descriptor count
    // afterwards shows whether the destructor closed them.
    DosFiles files;
    EXPECT_EQ(files.open_read("a"), 5);
    EXPECT_EQ(files.open_read("a"), 6);
    EXPECT_EQ(files.open_read("a"), 7);
    EXPECT_TRUE(files.close(6));
    EXPECT_EQ(files.open_read("a"), 6);
    EXPECT_EQ(files.open_handles(), 3u);
  }
  EXPECT_EQ(open_descriptors(), before);
}

TEST_F(DosFilesTest, CreateNeverFollowsASymbolicLink) {
  put("target", "keep me");
  fs::create_symlink("target", "halcyone.tmp");
  fs::create_symlink("absent", "dangling.tmp");
  DosFiles files;
  EXPECT_FALSE(files.create("halcyone.tmp"));
  EXPECT_FALSE(files.create("dangling.tmp"));
  EXPECT_EQ(contents("target"), "keep me");
  EXPECT_FALSE(fs::exists("absent"));
  // Removing the name takes away the link, never what it points to.
  EXPECT_TRUE(files.remove("halcyone.tmp"));
  EXPECT_EQ(contents("target"), "keep me");
}

TEST_F(DosFilesTest, CreateNewMakesOnlyAFileOfItsOwn) {
  put("taken", "the user's");
  fs::create_symlink("taken", "link");
  fs::create_symlink("absent", "dangling");
  fs::create_directory("folder");
  // The time stamp would also reveal a rewrite that left the same text.
  const auto stamp = fs::last_write_time("taken");
  DosFiles files;
  for (const char* name : {"taken", "link", "dangling", "folder"}) {
    const auto created = files.create_new(name);
    EXPECT_FALSE(created.handle) << name;
    EXPECT_EQ(created.error, kDosFileExists) << name;
  }
  EXPECT_EQ(contents("taken"), "the user's");
  EXPECT_EQ(fs::last_write_time("taken"), stamp);
  EXPECT_FALSE(fs::exists("absent"));
  // No directory named sub exists in this test, so the error concerns the path, not the name.
  EXPECT_EQ(files.create_new("sub/x").error, kDosPathNotFound);

  const auto fresh = files.create_new("fresh");
  ASSERT_TRUE(fresh.handle);
  EXPECT_EQ(files.write(*fresh.handle, bytes_of("mine")), 4);
  EXPECT_TRUE(files.close(*fresh.handle));
  EXPECT_EQ(contents("fresh"), "mine");
  EXPECT_EQ(files.create_new("fresh").error, kDosFileExists);
}

// A FIFO would block the open until a writer came, and a device would read forever.
TEST_F(DosFilesTest, OpenTakesRegularFilesOnlyAndNeverBlocks) {
  ASSERT_EQ(::mkfifo("fifo", 0644), 0);
  fs::create_symlink("/dev/zero", "device");
  fs::create_symlink("fifo", "link-to-fifo");
  put("plain", "data");
  DosFiles files;
  EXPECT_FALSE(files.open_read("fifo"));
  EXPECT_FALSE(files.open_read("link-to-fifo"));
  EXPECT_FALSE(files.open_read("device"));
  const auto plain = files.open_read("plain");
  ASSERT_TRUE(plain);
  std::uint8_t byte = 0;
  EXPECT_EQ(files.read(*plain, {&byte, 1}), 1);
  EXPECT_EQ(byte, 'd');
  // Refused opens must not use up a handle.
  EXPECT_EQ(files.open_handles(), 1u);
}

TEST_F(DosFilesTest, OnlyPlainNamesInTheCurrentDirectory) {
  fs::create_directory("sub");
  put("sub/inner", "inner");
  put(dir_.parent_path() / (dir_.filename().string() + "-outer"), "outer");
  const std::string outer = "../" + dir_.filename().string() + "-outer";
  DosFiles files;
  // A backslash is an ordinary character to a POSIX file system, so create would succeed on that
  // name unless the name itself were refused. The explicit length keeps the zero byte inside the
  // last string.
  const std::string names[] = {"",        ".",         "..",        "sub/inner", "sub\\inner",
                               outer,     "/etc/hosts", "./a",      std::string("a\0b", 3)};
  for (const std::string& name : names) {
    EXPECT_FALSE(files.open_read(name)) << name;
    EXPECT_FALSE(files.create(name)) << name;
    EXPECT_FALSE(files.remove(name)) << name;
  }
  EXPECT_EQ(contents("sub/inner"), "inner");
  EXPECT_EQ(contents(dir_.parent_path() / (dir_.filename().string() + "-outer")), "outer");
  // This file lies beside the test directory, so TearDown would not remove it.
  fs::remove(dir_.parent_path() / (dir_.filename().string() + "-outer"));
  // A name cut at its zero byte would have created this file.
  EXPECT_FALSE(fs::exists("a"));
  EXPECT_FALSE(files.open_read("sub"));  // a directory is not a file
}

}  // namespace
}  // namespace halcyone::pc
