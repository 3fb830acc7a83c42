/*
 * Picks the program file and, for one that is not in the current directory, moves the process into
 * a temporary directory with a link to it. The destructor undoes the move, so the object must live
 * as long as the run.
 */
#include "host/headless/program_home.hpp"

#include <stdlib.h>

namespace halcyone {

std::optional<std::filesystem::path> choose_program_file(const std::string& given,
                                                         const std::filesystem::path& self,
                                                         std::string_view name) {
  if (!given.empty()) return std::filesystem::path(given);
  std::error_code error;
  if (std::filesystem::exists(name, error)) return std::nullopt;
  // Two steps up from the renderer: /usr/bin/x leads to /usr/share/halcyone/NAME.
  const auto installed =
      self.parent_path().parent_path() / "share" / "halcyone" / name;
  if (std::filesystem::is_regular_file(installed, error)) return installed;
  return std::nullopt;
}

ProgramHome::~ProgramHome() {
  if (home_.empty()) return;
  std::error_code ignored;
  // Leave before deleting. remove_all takes away the link itself, not the file it points to.
  std::filesystem::current_path(left_, ignored);
  std::filesystem::remove_all(home_, ignored);
}

std::optional<std::string> ProgramHome::enter(const std::filesystem::path& program_file,
                                              std::string_view name) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(program_file, error)) {
    return "--program: no program file at " + program_file.string();
  }
  left_ = std::filesystem::current_path(error);
  if (error) return "cannot tell the current directory";
  std::string pattern = (std::filesystem::temp_directory_path(error) / "halcyone-run-XXXXXX").string();
  if (error || ::mkdtemp(pattern.data()) == nullptr) return "cannot make a directory to run in";
  // Stored before the steps that can still fail, so the destructor cleans up after them too.
  home_ = pattern;
  std::filesystem::create_symlink(program_file, home_ / name, error);
  if (!error) std::filesystem::current_path(home_, error);
  if (error) return "cannot prepare " + home_.string() + " to run the program in";
  return std::nullopt;
}

}  // namespace halcyone
