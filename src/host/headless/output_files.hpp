#pragma once
// The files a run writes besides the program's own: each output is checked before the run starts,
// so that a long run never ends in an error that was there from its first moment; and the side
// files of a capture are the run's own, so that a file of the user's is never overwritten or
// removed.
#include <optional>
#include <string>
#include <string_view>

namespace halcyone {

// Nothing when a file can be written at `path`; otherwise why not. A file that was not there
// before is not left behind.
std::optional<std::string> check_output_file(const std::string& path);
// Nothing when `path` is a directory (made if missing) in which files can be written.
std::optional<std::string> prepare_output_directory(const std::string& path);

// A file beside `beside` under a name that no one else has, `beside.TAG-XXXXXX.EXT`, created new
// so that it is always the run's own; removed when the object goes, on every way out of the run.
class SideFile {
 public:
  SideFile() = default;
  ~SideFile() { remove(); }
  SideFile(const SideFile&) = delete;
  SideFile& operator=(const SideFile&) = delete;

  // Creates the file (empty); the reason when it cannot, naming `beside`.
  std::optional<std::string> create(const std::string& beside, std::string_view tag,
                                    std::string_view extension);
  void remove();
  // Empty while there is none.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace halcyone
