#pragma once
// What both benchmark programs need: the built program file, and a scratch working directory
// that holds a link to it (the program opens halcyone.exe and makes halcyone.tmp where it runs).
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace halcyone::bench {

// HALCYONE_PROGRAM_FILE in the environment, else the build's own.
inline std::filesystem::path program_file() {
  if (const char* path = std::getenv("HALCYONE_PROGRAM_FILE")) return path;
  return HALCYONE_PROGRAM_FILE;
}

class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "halcyone-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    const auto program = program_file();
    if (!std::filesystem::exists(program)) {
      std::fprintf(stderr, "halcyone-bench: %s is not built\n", program.c_str());
      std::exit(1);
    }
    std::filesystem::create_symlink(std::filesystem::absolute(program), path_ / "halcyone.exe");
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

template <class T>
T median(std::vector<T> values) {
  if (values.empty()) return T{};
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

}  // namespace halcyone::bench
