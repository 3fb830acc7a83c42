#pragma once
// The program in the browser page, in either of its two ways: in real time on the page's clock,
// keys, canvas and audio, or in the headless host's virtual time with the frame log handed to the
// page at the end. Both run the program they are given (the page's tool passes it, as every
// other host's tool does) and return its exit status.
#include <span>
#include <string_view>

#include "pc/host.hpp"

namespace halcyone::web {

// `args`: --record FILE, --frame-log FILE, --start SECONDS, in the module's file system.
int run_page_realtime(const pc::Program& program, std::span<const std::string_view> args);
// `args` as halcyone-render takes them; the frame log goes to the page.
int run_page_render(const pc::Program& program, std::span<const std::string_view> args);

}  // namespace halcyone::web
