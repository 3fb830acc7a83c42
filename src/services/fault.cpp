#include "services/fault.hpp"

#include <string>

namespace halcyone {

void fatal_error(pc::Pc& pc, std::string_view message) {
  pc.bios_set_video_mode(0x03);
  // On a line of its own: the console may still hold a prompt.
  std::string line = "\r\n";
  line += message;
  line += "\r\n$";
  pc.dos_print(line);
  pc.dos_terminate(1);
}

}  // namespace halcyone
