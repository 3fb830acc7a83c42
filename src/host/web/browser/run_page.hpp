#pragma once
// The program in the browser page, in either of its two ways: in real time on the page's clock,
// keys, canvas and audio, or in the headless host's virtual time with the frame log handed to the
// page at the end. Both return the program's exit status.
#include <span>
#include <string_view>

namespace halcyone::web {

// `args`: --record FILE, --frame-log FILE, --start SECONDS, in the module's file system.
int run_page_realtime(std::span<const std::string_view> args);
// `args` as halcyone-render takes them; the frame log goes to the page.
int run_page_render(std::span<const std::string_view> args);

}  // namespace halcyone::web
