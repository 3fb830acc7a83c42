#pragma once
// The one way the program gives up after the setup: back to text mode, a one-line message on the
// console, exit status 1. It is reserved for states the program cannot go on from (its own file
// missing or short, conventional memory exhausted), which the original did not detect at all.
#include <string_view>

#include "pc/pc.hpp"

namespace halcyone {

[[noreturn]] void fatal_error(pc::Pc& pc, std::string_view message);

}  // namespace halcyone
