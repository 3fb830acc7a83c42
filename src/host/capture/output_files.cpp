/*
 * Compares a run's outputs by file identity, probes directories by creating a file in them, and
 * replaces a regular file by renaming a finished side file over it. OutputFile leans on SideFile
 * for ownership: while the side file has a path it is unlinked on destruction, and commit gives
 * that up once the rename has worked. The order is open, write to write_path(), then commit;
 * without the commit the target keeps its old content.
 */
#include "host/capture/output_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace halcyone {

namespace {

std::string reason(int error) { return std::strerror(error); }

}  // namespace

namespace {

struct Identity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  bool character_device = false;
  std::filesystem::path resolved;
};

Identity identity_of(const std::string& path) {
  Identity id;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    id.exists = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.character_device = S_ISCHR(st.st_mode);
  }
  // Through symbolic links, also those to files not yet there.
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path at = fs::absolute(path, error);
  // The limit ends a cycle of links, which would otherwise be followed for ever.
  for (int links = 0; links < 40 && fs::is_symlink(at, error); ++links) {
    const fs::path to = fs::read_symlink(at, error);
    if (error) break;
    // A relative link counts from the directory that holds it: /a/link to b.txt leads to /a/b.txt.
    at = to.is_absolute() ? to : at.parent_path() / to;
  }
  id.resolved = fs::weakly_canonical(at, error);
  if (error) id.resolved = at.lexically_normal();
  return id;
}

bool same_file(const Identity& a, const Identity& b) {
  // An inode number is unique only within its device, so both must agree; hard links to one file
  // match here although their paths differ.
  if (a.exists && b.exists) return a.device == b.device && a.inode == b.inode;
  return a.resolved == b.resolved;
}

}  // namespace

std::optional<std::string> check_distinct_outputs(std::span<const NamedOutput> outputs,
                                                  const std::string& program_file) {
  const Identity program = identity_of(program_file);
  std::vector<Identity> seen;
  for (const NamedOutput& output : outputs) {
    const Identity id = identity_of(output.path);
    const std::string named = std::string(output.option) + " " + output.path;
    if (!program_file.empty() && same_file(id, program)) return named + ": is the program file";
    for (std::size_t i = 0; i < seen.size(); ++i) {
      if (same_file(id, seen[i]) && !id.character_device) {
        // Every pass that goes on adds one entry to `seen`, so index i names the same output in
        // both lists.
        return named + ": is also the output of " + std::string(outputs[i].option);
      }
    }
    seen.push_back(id);
  }
  return std::nullopt;
}

std::optional<std::string> prepare_output_directory(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  // The directory itself decides, not the error of making it; the error only supplies the reason.
  if (!std::filesystem::is_directory(path)) {
    return error ? error.message() : "not a directory";
  }
  std::string probe = (std::filesystem::path(path) / ".halcyone-probe-XXXXXX").string();
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return reason(errno);
  ::close(fd);
  ::unlink(probe.c_str());
  return std::nullopt;
}

std::optional<std::string> SideFile::create(const std::string& beside, std::string_view tag,
                                            std::string_view extension) {
  // An object owns one file at most, so an earlier one goes first.
  remove();
  std::string name = beside + "." + std::string(tag) + "-XXXXXX" + std::string(extension);
  // The suffix length tells where the Xs end: a.mp4 with tag "new" and ".mp4" becomes
  // a.mp4.new-XXXXXX.mp4, with the Xs filled in within `name`.
  const int fd = ::mkostemps(name.data(), static_cast<int>(extension.size()), O_CLOEXEC);
  if (fd < 0) return "cannot write beside " + beside + ": " + reason(errno);
  ::close(fd);
  // Set only once the file exists, so that remove() never unlinks a name this object did not
  // create.
  path_ = std::move(name);
  return std::nullopt;
}

std::optional<std::string> OutputFile::open(const std::string& path) {
  discard();
  path_ = path;
  target_ = path;
  struct stat st {};
  mode_t mode = 0;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return reason(EISDIR);
    // The side file stays empty here, which makes write_path() return the path itself and commit()
    // do nothing.
    if (!S_ISREG(st.st_mode)) return std::nullopt;  // written in place
    if (::access(path.c_str(), W_OK) != 0) return reason(errno);
    mode = st.st_mode & 07777;
    std::error_code error;
    const auto resolved = std::filesystem::canonical(path, error);
    // Renaming onto a symbolic link would replace the link, so the target is the file it leads to.
    if (!error) target_ = resolved.string();
  } else {
    // The mask can be read only by setting it, so it is put back at once. With 022 a new file gets
    // 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  const std::string extension = std::filesystem::path(target_).extension().string();
  if (auto error = side_.create(target_, "new", extension)) return error;
  // The file that takes the name has the mode the old one had, or a new file's; the run must
  // be able to write it either way.
  ::chmod(side_.path().c_str(), mode | S_IRUSR | S_IWUSR);
  return std::nullopt;
}

std::optional<std::string> OutputFile::commit() {
  if (side_.path().empty()) return std::nullopt;
  // Both names are in one directory, so the rename stays within a file system and replaces the old
  // file in one step.
  if (::rename(side_.path().c_str(), target_.c_str()) != 0) {
    const std::string why = reason(errno);
    discard();
    return why;
  }
  side_.forget();
  return std::nullopt;
}

void SideFile::remove() {
  if (path_.empty()) return;
  ::unlink(path_.c_str());
  path_.clear();
}

}  // namespace halcyone
