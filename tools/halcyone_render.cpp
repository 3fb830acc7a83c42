// halcyone-render: the demo on the headless host, in virtual time. The program's own text goes to
// standard output byte for byte; everything the renderer says goes to standard error.
#include <csignal>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <vector>

#include "halcyone/version.hpp"
#include "host/common/signal_watch.hpp"
#include "host/headless/headless_host.hpp"
#include "host/headless/headless_options.hpp"
#include "host/headless/program_home.hpp"
#include "startup/run_demo.hpp"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  // Ctrl+C and the other stop signals end the run cleanly, as in the window program.
  const halcyone::host::SignalWatch signals;
  // A closed pipe is a failed write of that output, told and cleaned up like any other.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const halcyone::ParsedOptions parsed = halcyone::parse_headless_options(args);
  if (parsed.help) {
    std::cerr << halcyone::headless_usage();
    return 0;
  }
  if (parsed.version) {
    std::cout << "halcyone-render " << halcyone::kVersion << '\n';
    return 0;
  }
  if (!parsed.options) {
    std::cerr << "halcyone-render: " << parsed.error << '\n' << halcyone::headless_usage();
    return halcyone::kUsageStatus;
  }
  halcyone::HeadlessOptions options = *parsed.options;
  options.program_file = halcyone::kProgramFileName;
  std::error_code no_self;
  const auto program_file = halcyone::choose_program_file(
      options.program, std::filesystem::read_symlink("/proc/self/exe", no_self),
      halcyone::kProgramFileName);
  halcyone::ProgramHome home;
  if (program_file) {
    halcyone::make_paths_absolute(options);
    options.program_file = std::filesystem::absolute(*program_file).string();
    if (const auto error = home.enter(options.program_file, halcyone::kProgramFileName)) {
      std::cerr << "halcyone-render: " << *error << '\n';
      return halcyone::kUsageStatus;
    }
  }
  const auto program = [](halcyone::pc::Pc& pc) { return halcyone::run_program(pc); };
  const int status = halcyone::run_headless(options, program, std::cout, std::cerr);
  std::cout.flush();
  return status;
}
