#pragma once
// The files a run writes besides the program's own: each output is checked before the run starts,
// so that a long run never ends in an error that was there from its first moment; and the side
// files of a capture are the run's own, so that a file of the user's is never overwritten or
// removed.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace halcyone {

// An output file as the command line names it.
struct NamedOutput {
  std::string_view option;
  std::string path;
};
// Nothing when no output is the program file or another output of the run (the same file by
// device and inode, or the same path once resolved); otherwise the option and why. A character
// device (/dev/null, a terminal) may take several outputs.
std::optional<std::string> check_distinct_outputs(std::span<const NamedOutput> outputs,
                                                  const std::string& program_file);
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
  // The file is no longer the run's own (it was renamed): it stays.
  void forget() { path_.clear(); }
  // Empty while there is none.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A file the user named, written so that a run never cuts short a file that was there: a regular
// file (or one not yet there) is written as a new file of the run's own beside it, which takes the
// name only when the run commits it, and goes otherwise. A pipe, a terminal or another device is
// written in place.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Prepares writing `path`; the reason when it cannot be written.
  std::optional<std::string> open(const std::string& path);
  // Where the run writes: the new file beside it, or the path itself.
  const std::string& write_path() const { return side_.path().empty() ? path_ : side_.path(); }
  // The new file takes the name; the reason when it cannot.
  std::optional<std::string> commit();
  // The new file goes; a file that was there stays as it was.
  void discard() { side_.remove(); }
  bool is_open() const { return !path_.empty(); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;    // the name as given
  std::string target_;  // where the new file goes at commit (through a symbolic link)
  SideFile side_;
};

}  // namespace halcyone
