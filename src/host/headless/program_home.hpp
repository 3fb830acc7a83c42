#pragma once
// The program opens halcyone.exe in the current directory. A renderer given another program file,
// or an installed one started away from any, runs the program in a private directory that holds a
// link of that name to the file; the program's temporary module file goes there too.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace halcyone {

// The program file to run, `name` being the one the program opens: `given` when there is one;
// nothing when ./NAME is there (the program opens it itself), or when nothing else is (the program
// then says that it is missing); otherwise the installed copy, PREFIX/share/halcyone/NAME for a
// renderer `self` in PREFIX/bin.
std::optional<std::filesystem::path> choose_program_file(const std::string& given,
                                                         const std::filesystem::path& self,
                                                         std::string_view name);

class ProgramHome {
 public:
  ProgramHome() = default;
  ~ProgramHome();  // back to the directory it left; the private one removed
  ProgramHome(const ProgramHome&) = delete;
  ProgramHome& operator=(const ProgramHome&) = delete;

  // Makes the directory with the link `name` to `program_file` (absolute) and goes there;
  // nothing on success, otherwise why not.
  std::optional<std::string> enter(const std::filesystem::path& program_file, std::string_view name);

 private:
  std::filesystem::path home_;
  std::filesystem::path left_;
};

}  // namespace halcyone
