/*
 * Tests outputs by really opening or creating something at the place, so the system itself answers
 * whether writing works, and then removes what the test made. SideFile instead keeps the file it
 * creates until remove, another create or its destructor.
 */
#include "host/headless/output_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace halcyone {

namespace {

std::string reason(int error) { return std::strerror(error); }

}  // namespace

std::optional<std::string> check_output_file(const std::string& path) {
  // O_EXCL makes success mean that the file is new, so the unlink below cannot delete one that
  // existed before.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd >= 0) {
    ::close(fd);
    ::unlink(path.c_str());
    return std::nullopt;
  }
  if (errno != EEXIST) return reason(errno);
  // It is there: it must be a file that can be written, and is not touched now.
  fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  // O_NONBLOCK lets a FIFO without a reader fail here instead of blocking the open.
  if (fd < 0) return reason(errno);
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  if (!regular) return "not a regular file";
  return std::nullopt;
}

std::optional<std::string> prepare_output_directory(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (!std::filesystem::is_directory(path)) {
    return error ? error.message() : "not a directory";
  }
  // A probe file tests for write access; mkstemp replaces the X's in place.
  std::string probe = (std::filesystem::path(path) / ".halcyone-probe-XXXXXX").string();
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return reason(errno);
  ::close(fd);
  ::unlink(probe.c_str());
  return std::nullopt;
}

std::optional<std::string> SideFile::create(const std::string& beside, std::string_view tag,
                                            std::string_view extension) {
  // One object owns at most one file.
  remove();
  std::string name = beside + "." + std::string(tag) + "-XXXXXX" + std::string(extension);
  // The suffix length tells mkostemps where the X's end.
  const int fd = ::mkostemps(name.data(), static_cast<int>(extension.size()), O_CLOEXEC);
  if (fd < 0) return "cannot write beside " + beside + ": " + reason(errno);
  ::close(fd);
  // Set only after success, so remove never unlinks a file that was not created here.
  path_ = std::move(name);
  return std::nullopt;
}

void SideFile::remove() {
  if (path_.empty()) return;
  ::unlink(path_.c_str());
  path_.clear();
}

}  // namespace halcyone
