// DOS file handles under arbitrary names and call sequences, in a sandbox directory that holds a
// symbolic link to a file outside it, a dangling link and a subdirectory.
//
// A name with a path separator, a NUL, or that is empty, "." or "..", reaches nothing. Creating
// through a symbolic link fails and neither writes its target nor brings a dangling one into
// being; nothing outside the sandbox ever changes. For everything else a model of the files and
// handles says what each call must return: the lowest free handle from 5, counts of at most
// 65,535 bytes, the bytes written earlier, positions that seek and read agree on.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "fuzz_input.hpp"
#include "pc/dos.hpp"

namespace {

using halcyone::pc::DosFiles;
using halcyone::pc::SeekOrigin;

constexpr int kMaxCalls = 48;
constexpr std::size_t kMaxCount = 0xFFFF;
constexpr std::uint64_t kModelledBytes = 1u << 20;
const std::string kVictimBytes = "the user's own file\n";

std::string g_base;     // the directory that holds the sandbox and the one beside it
std::string g_outside;  // absolute path of the directory beside the sandbox

// Names the program and the fixtures use, and the shapes a careless check lets through.
constexpr std::string_view kNames[] = {
    "halcyone.tmp", "halcyone.exe", "link", "ghost", "dir", ".", "..", "", "../escape",
    "dir/inner",    "a\\b",         "/tmp", "x",     "HALCYONE.TMP", "dir/../x", std::string_view("a\0b", 3),
};

// The fixtures: the two links and the subdirectory.
bool special(std::string_view n) { return n == "link" || n == "ghost" || n == "dir"; }

bool plain(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string read_file(const std::string& path) {
  std::string bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[256];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}

std::vector<std::string> entries(const char* dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir)) {
    while (const dirent* e = ::readdir(d)) {
      const std::string_view n = e->d_name;
      if (n != "." && n != "..") names.emplace_back(n);
    }
    ::closedir(d);
  }
  return names;
}

// The two links, where a deletion took one away.
void restore_links() {
  ::symlink((g_outside + "/victim").c_str(), "link");
  ::symlink((g_outside + "/ghost").c_str(), "ghost");
  struct stat st {};
  FUZZ_CHECK(::lstat("link", &st) == 0 && S_ISLNK(st.st_mode));
  FUZZ_CHECK(::lstat("ghost", &st) == 0 && S_ISLNK(st.st_mode));
}

// The sandbox as every input starts it: only the fixtures.
void reset_sandbox() {
  for (const std::string& name : entries(".")) {
    if (name != "dir") ::unlink(name.c_str());
  }
  ::mkdir("dir", 0755);
  restore_links();
}

struct File {
  std::vector<std::uint8_t> bytes;
};

struct Handle {
  std::shared_ptr<File> file;
  bool writes = false;  // created (write only) or opened (read only)
  std::uint64_t position = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                     "/halcyone-fuzz-files-XXXXXX";
  FUZZ_CHECK(::mkdtemp(base.data()) != nullptr);
  g_base = base;
  // Gone again when the run ends normally; after a finding it stays for a look.
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(g_base, ignored);
  });
  g_outside = std::string(base) + "/outside";
  const std::string sandbox = std::string(base) + "/sandbox";
  FUZZ_CHECK(::mkdir(g_outside.c_str(), 0755) == 0 && ::mkdir(sandbox.c_str(), 0755) == 0);
  std::FILE* victim = std::fopen((g_outside + "/victim").c_str(), "wb");
  FUZZ_CHECK(victim != nullptr);
  std::fwrite(kVictimBytes.data(), 1, kVictimBytes.size(), victim);
  std::fclose(victim);
  FUZZ_CHECK(::chdir(sandbox.c_str()) == 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  halcyone::fuzz::FuzzInput in(data, size);
  reset_sandbox();

  std::map<std::string, std::shared_ptr<File>> files;  // regular files the calls made
  std::map<std::uint16_t, Handle> handles;
  {
    DosFiles dos;
    const auto name = [&]() -> std::string {
      const std::uint8_t how = in.u8();
      if (how < 0xC0) return std::string(kNames[how % std::size(kNames)]);
      const auto raw = in.take(how % 16);
      return std::string(raw.begin(), raw.end());
    };
    const auto lowest_free = [&]() {
      std::uint16_t h = 5;
      while (handles.contains(h)) ++h;
      return h;
    };
    const auto pick_handle = [&]() -> std::uint16_t {
      const std::uint8_t how = in.u8();
      if (how % 4 == 0 || handles.empty()) return in.u16();
      auto it = handles.begin();
      std::advance(it, how % handles.size());
      return it->first;
    };

    for (int call = 0; call < kMaxCalls && !in.empty(); ++call) {
      switch (in.u8() % 7) {
        case 0: {  // create
          const std::string n = name();
          const auto h = dos.create(n);
          if (!plain(n) || special(n)) {
            FUZZ_CHECK(!h);
            break;
          }
          FUZZ_CHECK(h && *h == lowest_free());
          auto& file = files[n];
          if (!file) file = std::make_shared<File>();
          file->bytes.clear();
          handles[*h] = Handle{file, true, 0};
          break;
        }
        case 1: {  // open for reading
          const std::string n = name();
          const auto h = dos.open_read(n);
          const auto it = files.find(n);
          if (!plain(n) || n == "dir" || n == "ghost") {
            FUZZ_CHECK(!h);
          } else if (n == "link") {
            // Reading through a link is harmless and allowed; the model does not follow it.
            if (h) dos.close(*h);
          } else {
            FUZZ_CHECK(h.has_value() == (it != files.end()));
            if (h) {
              FUZZ_CHECK(*h == lowest_free());
              handles[*h] = Handle{it->second, false, 0};
            }
          }
          break;
        }
        case 2: {  // write
          const std::uint16_t h = pick_handle();
          const std::size_t count = in.u8() % 4 == 0 ? 0x10000 + in.u8() : in.u8();
          const auto it = handles.find(h);
          // Far out a write would make a sparse file of gigabytes; the model keeps files whole.
          if (it != handles.end() && it->second.position > kModelledBytes) break;
          std::vector<std::uint8_t> bytes(count);
          const auto given = in.take(count);
          std::copy(given.begin(), given.end(), bytes.begin());
          const std::uint16_t wrote = dos.write(h, bytes);
          if (it == handles.end() || !it->second.writes) {
            FUZZ_CHECK(wrote == 0);
            break;
          }
          const std::size_t moved = std::min(count, kMaxCount);
          FUZZ_CHECK(wrote == moved);
          if (moved == 0) break;
          auto& file = it->second.file->bytes;
          const std::uint64_t end = it->second.position + moved;
          if (file.size() < end) file.resize(end, 0);
          std::copy_n(bytes.begin(), moved, file.begin() + static_cast<std::ptrdiff_t>(it->second.position));
          it->second.position = end;
          break;
        }
        case 3: {  // read
          const std::uint16_t h = pick_handle();
          const std::size_t count = in.u8() % 4 == 0 ? 0x10000 + in.u8() : in.u8();
          std::vector<std::uint8_t> into(count, 0xCC);
          const std::uint16_t got = dos.read(h, into);
          const auto it = handles.find(h);
          if (it == handles.end() || it->second.writes) {
            FUZZ_CHECK(got == 0);
            break;
          }
          const auto& file = it->second.file->bytes;
          const std::uint64_t left = file.size() > it->second.position ? file.size() - it->second.position : 0;
          const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>({count, kMaxCount, left}));
          FUZZ_CHECK(got == want);
          if (got != 0) {
            FUZZ_CHECK(std::equal(into.begin(), into.begin() + got,
                                  file.begin() + static_cast<std::ptrdiff_t>(it->second.position)));
          }
          for (std::size_t i = got; i < into.size(); ++i) FUZZ_CHECK(into[i] == 0xCC);
          it->second.position += got;
          break;
        }
        case 4: {  // seek
          const std::uint16_t h = pick_handle();
          const auto origin = static_cast<SeekOrigin>(in.u8() % 4);
          const auto offset = static_cast<std::int32_t>(in.u8() % 2 == 0 ? in.u32() : in.u16() % 512);
          const auto r = dos.seek(h, offset, origin);
          const auto it = handles.find(h);
          if (it == handles.end() || static_cast<int>(origin) > 2) {
            FUZZ_CHECK(!r);
            break;
          }
          const std::int64_t base = origin == SeekOrigin::start     ? 0
                                    : origin == SeekOrigin::current ? static_cast<std::int64_t>(it->second.position)
                                                                    : static_cast<std::int64_t>(it->second.file->bytes.size());
          const std::int64_t target = base + offset;
          if (target < 0 || target > 0xFFFFFFFFll) {
            FUZZ_CHECK(!r);
          } else {
            FUZZ_CHECK(r && *r == target);
            it->second.position = static_cast<std::uint64_t>(target);
          }
          break;
        }
        case 5: {  // close
          const std::uint16_t h = pick_handle();
          FUZZ_CHECK(dos.close(h) == (handles.erase(h) == 1));
          break;
        }
        case 6: {  // delete
          const std::string n = name();
          const bool removed = dos.remove(n);
          if (!plain(n) || n == "dir") {
            FUZZ_CHECK(!removed);
          } else if (special(n)) {
            // Deleting the name removes the link itself, never what it points at.
            FUZZ_CHECK(removed);
            restore_links();
          } else {
            FUZZ_CHECK(removed == (files.erase(n) == 1));
          }
          break;
        }
      }
      FUZZ_CHECK(dos.open_handles() == handles.size());
    }
  }

  // Outside the sandbox nothing moved; inside only the model's files and the fixtures exist.
  FUZZ_CHECK(read_file(g_outside + "/victim") == kVictimBytes);
  const auto outside = entries(g_outside.c_str());
  FUZZ_CHECK(outside.size() == 1 && outside[0] == "victim");
  for (const std::string& n : entries(".")) FUZZ_CHECK(special(n) || files.contains(n));
  for (const auto& [n, file] : files) {
    struct stat st {};
    FUZZ_CHECK(::lstat(n.c_str(), &st) == 0 && S_ISREG(st.st_mode));
    FUZZ_CHECK(static_cast<std::size_t>(st.st_size) == file->bytes.size());
  }
  return 0;
}
