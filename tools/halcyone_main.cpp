// halcyone.exe: the demo in real time, in a window with music, from the terminal.
#include "host/sdl/run_realtime.hpp"
#include "startup/run_demo.hpp"

int main() {
  return halcyone::sdl::run_realtime([](halcyone::pc::Pc& pc) { return halcyone::run_program(pc); });
}
