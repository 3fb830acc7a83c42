#pragma once
// The window program's command line.
#include <span>
#include <string>
#include <string_view>

#include "host/sdl/run_realtime.hpp"

namespace halcyone::sdl {

struct ParsedWindowOptions {
  WindowOptions options;
  std::string error;  // why the command line was refused; empty when it was not
  bool help = false;
  bool version = false;
};

ParsedWindowOptions parse_window_options(std::span<const std::string_view> args);
std::string_view window_usage();

}  // namespace halcyone::sdl
