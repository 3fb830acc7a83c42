#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <string>

#include "pc/dos.hpp"

namespace halcyone::pc {

namespace {

// The program opens two fixed names in the current directory; nothing else may reach further.
bool plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// Handles are read and written through the descriptor directly; the stream is only the owner, so
// no stdio buffering sits between the program and the file.
int descriptor(std::FILE* file) { return fileno(file); }

constexpr std::size_t kMaxCount = 0xFFFF;  // CX is 16 bits wide

// Gives the open descriptor the lowest free handle from `first` on, as DOS does.
std::optional<std::uint16_t> adopt(std::map<std::uint16_t, std::FILE*>& files,
                                   std::uint16_t first, int fd, const char* mode) {
  std::uint32_t handle = first;
  while (handle <= 0xFFFF && files.contains(static_cast<std::uint16_t>(handle))) ++handle;
  std::FILE* file = handle <= 0xFFFF ? ::fdopen(fd, mode) : nullptr;
  if (file == nullptr) {
    ::close(fd);
    return std::nullopt;
  }
  files.emplace(static_cast<std::uint16_t>(handle), file);
  return static_cast<std::uint16_t>(handle);
}

}  // namespace

DosFiles::~DosFiles() {
  for (auto& [handle, file] : files_) std::fclose(file);
}

std::optional<std::uint16_t> DosFiles::open_read(std::string_view name) {
  if (!plain_name(name)) return std::nullopt;
  std::string path(name);
  // Without blocking: a FIFO or a device in the name's place must not hold the open up.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && !fallback_name_.empty() && name == fallback_name_) {
    path = fallback_path_;
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  if (fd < 0) return std::nullopt;
  // DOS opens files only: a directory, a FIFO or a device of that name is refused.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  return adopt(files_, next_, fd, "rb");
}

std::optional<std::uint16_t> DosFiles::create(std::string_view name) {
  if (!plain_name(name)) return std::nullopt;
  const std::string path(name);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return std::nullopt;
  return adopt(files_, next_, fd, "wb");
}

DosFiles::Created DosFiles::create_new(std::string_view name) {
  Created created;
  if (!plain_name(name)) {
    created.error = kDosPathNotFound;
    return created;
  }
  const std::string path(name);
  // O_EXCL fails on anything in the name's place, a symbolic link included.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    created.error = errno == EEXIST ? kDosFileExists : kDosAccessDenied;
    return created;
  }
  created.handle = adopt(files_, next_, fd, "wb");
  if (!created.handle) {
    ::unlink(path.c_str());
    created.error = kDosTooManyOpenFiles;
  }
  return created;
}

std::uint16_t DosFiles::read(std::uint16_t handle, std::span<std::uint8_t> into) {
  const auto it = files_.find(handle);
  if (it == files_.end()) return 0;
  const int fd = descriptor(it->second);
  const std::size_t want = std::min(into.size(), kMaxCount);
  std::size_t done = 0;
  while (done < want) {
    const ssize_t n = ::read(fd, into.data() + done, want - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::uint16_t>(done);
}

std::uint16_t DosFiles::write(std::uint16_t handle, std::span<const std::uint8_t> from) {
  const auto it = files_.find(handle);
  if (it == files_.end()) return 0;
  const int fd = descriptor(it->second);
  const std::size_t want = std::min(from.size(), kMaxCount);
  std::size_t done = 0;
  while (done < want) {
    const ssize_t n = ::write(fd, from.data() + done, want - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::uint16_t>(done);
}

std::optional<std::uint32_t> DosFiles::seek(std::uint16_t handle, std::int32_t offset,
                                            SeekOrigin origin) {
  const auto it = files_.find(handle);
  if (it == files_.end()) return std::nullopt;
  int whence = SEEK_SET;
  switch (origin) {
    case SeekOrigin::start: whence = SEEK_SET; break;
    case SeekOrigin::current: whence = SEEK_CUR; break;
    case SeekOrigin::end: whence = SEEK_END; break;
    default: return std::nullopt;
  }
  const int fd = descriptor(it->second);
  const off_t before = ::lseek(fd, 0, SEEK_CUR);
  const off_t position = ::lseek(fd, offset, whence);
  if (position < 0) return std::nullopt;
  if (position > off_t{std::numeric_limits<std::uint32_t>::max()}) {
    // DX:AX cannot hold it; leave the position where it was.
    ::lseek(fd, before, SEEK_SET);
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(position);
}

bool DosFiles::close(std::uint16_t handle) {
  const auto it = files_.find(handle);
  if (it == files_.end()) return false;
  const bool ok = std::fclose(it->second) == 0;
  files_.erase(it);
  return ok;
}

bool DosFiles::remove(std::string_view name) {
  if (!plain_name(name)) return false;
  const std::string path(name);
  return ::unlink(path.c_str()) == 0;
}

}  // namespace halcyone::pc
