// halcyone-render: the demo on the headless host, in virtual time. The program's own text goes to
// standard output byte for byte; everything the renderer says goes to standard error.
#include <csignal>
#include <iostream>
#include <string_view>
#include <vector>

#include "host/common/signal_watch.hpp"
#include "host/headless/headless_host.hpp"
#include "host/headless/headless_options.hpp"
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
  if (!parsed.options) {
    std::cerr << "halcyone-render: " << parsed.error << '\n' << halcyone::headless_usage();
    return halcyone::kUsageStatus;
  }
  halcyone::HeadlessOptions options = *parsed.options;
  options.program_file = halcyone::kProgramFileName;
  const auto program = [](halcyone::pc::Pc& pc) { return halcyone::run_program(pc); };
  const int status = halcyone::run_headless(options, program, std::cout, std::cerr);
  std::cout.flush();
  return status;
}
