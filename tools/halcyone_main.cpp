// halcyone.exe: the demo in real time, in a window with music, from the terminal.
#include <iostream>
#include <string_view>
#include <vector>

#include "halcyone/version.hpp"
#include "host/sdl/run_realtime.hpp"
#include "host/sdl/window_options.hpp"
#include "startup/run_demo.hpp"

int main(int argc, char** argv) {
  // Leaves out the program's name. The views point into argv, which lives as long as main.
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const auto parsed = halcyone::sdl::parse_window_options(args);
  // Version and help are handled before the error, so they win if the parser reports both.
  if (parsed.version) {
    std::cout << "halcyone " << halcyone::kVersion << '\n';
    return 0;
  }
  if (parsed.help) {
    std::cout << halcyone::sdl::window_usage() << halcyone::realtime::controls_text();
    return 0;
  }
  if (!parsed.error.empty()) {
    std::cerr << "halcyone: " << parsed.error << "\n" << halcyone::sdl::window_usage();
    return 64;
  }
  // The program's own status becomes the exit status of the process.
  return halcyone::sdl::run_realtime(
      [](halcyone::pc::Pc& pc) { return halcyone::run_program(pc); }, parsed.options);
}
