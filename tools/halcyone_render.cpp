// halcyone-render: the demo on the headless host, in virtual time. The program's own text goes to
// standard output byte for byte; everything the renderer says goes to standard error.
#include <csignal>
#include <iostream>
#include <string_view>
#include <vector>

#include "host/headless/headless_host.hpp"
#include "host/headless/headless_options.hpp"
#include "startup/run_demo.hpp"

namespace {

// Ctrl+C and SIGTERM end the run cleanly at the next step of the machine clock; a second one
// ends the process at once.
extern "C" void on_stop_signal(int signal_number) {
  std::signal(signal_number, SIG_DFL);
  halcyone::request_headless_stop(signal_number);
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::signal(SIGINT, on_stop_signal);
  std::signal(SIGTERM, on_stop_signal);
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
  const auto program = [](halcyone::pc::Pc& pc) { return halcyone::run_program(pc); };
  const int status = halcyone::run_headless(*parsed.options, program, std::cout, std::cerr);
  std::cout.flush();
  return status;
}
