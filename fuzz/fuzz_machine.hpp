#pragma once
// A fresh simulated PC on a silent virtual-time host, set up as the start-up leaves it for the
// effects: the program's own block shrunk so that buffers can be allocated, mode 13h on.
#include <cstdint>
#include <functional>
#include <string_view>

#include "pc/pc.hpp"

namespace halcyone::fuzz {

class QuietHost final : public pc::Host {
 public:
  void console_write(std::string_view) override {}
  pc::KeyPress wait_key() override { throw pc::HostStop{2, "no keys while fuzzing"}; }
  void on_time(pc::Nanos now) override {
    if (time_hook) time_hook(now);
  }
  void refresh(const pc::VgaSnapshot& frame) override {
    if (refresh_hook) refresh_hook(frame);
  }

  std::function<void(pc::Nanos)> time_hook;
  std::function<void(const pc::VgaSnapshot&)> refresh_hook;
};

inline constexpr std::uint16_t kProgramParagraphs = 0x1000;

struct Machine {
  explicit Machine(pc::MachineProfile profile = {}) : pc(profile, host) {
    pc.dos_memory().resize(pc.dos_memory().program_segment(), kProgramParagraphs);
    pc.bios_set_video_mode(0x13);
  }
  QuietHost host;
  pc::Pc pc;
};

}  // namespace halcyone::fuzz
