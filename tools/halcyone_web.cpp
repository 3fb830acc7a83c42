// The demo in a browser page: in real time, or with "render" first and halcyone-render's
// options after it, in virtual time with the frame log handed to the page.
#include <string_view>
#include <vector>

#include "host/web/browser/run_page.hpp"
#include "startup/run_demo.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const auto program = [](halcyone::pc::Pc& pc) { return halcyone::run_program(pc); };
  if (!args.empty() && args.front() == "render") {
    return halcyone::web::run_page_render(program, std::span(args).subspan(1));
  }
  return halcyone::web::run_page_realtime(program, args);
}
