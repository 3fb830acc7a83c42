#pragma once
// A fresh simulated PC in mode 13h on a virtual-time host, for running one effect: the program's
// own block already shrunk as the start-up leaves it, a fixture stream file in a temporary
// directory, and the music order scripted by machine time.
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "pc/pc.hpp"
#include "services/machine.hpp"  // StreamFile, pattern

namespace halcyone::testing {

class EffectHost : public pc::Host {
 public:
  void console_write(std::string_view) override {}
  pc::KeyPress wait_key() override { throw pc::HostStop{1, "no key"}; }
  void on_time(pc::Nanos now) override {
    if (position_ == nullptr) return;
    auto due = orders_.upper_bound(now);
    if (due != orders_.begin()) position_->order.store(std::prev(due)->second);
  }

  // From machine time `at` on, the music order reads `order`.
  void order_from(pc::Nanos at, std::uint8_t order) { orders_[at] = order; }
  void attach(pc::MusicPosition& position) { position_ = &position; }

 private:
  std::map<pc::Nanos, std::uint8_t> orders_;
  pc::MusicPosition* position_ = nullptr;
};

struct EffectMachine {
  EffectMachine() : pc(pc::MachineProfile{}, host) {
    pc.dos_memory().resize(pc.dos_memory().program_segment(), 0x1000);
    pc.bios_set_video_mode(0x13);
    host.attach(pc.music_position());
    dos_blocks = pc.dos_memory().blocks_in_use();
  }
  // The order before any effect runs, and the one it changes to after `seconds` of machine time.
  void script_order(std::uint8_t at_entry, std::uint8_t later = 0, double seconds = 0) {
    host.order_from(0, at_entry);
    pc.music_position().order.store(at_entry);
    if (seconds > 0) {
      host.order_from(pc.now() + static_cast<pc::Nanos>(seconds * 1e9), later);
    }
  }
  std::vector<std::uint8_t> screen() const {
    const auto& v = pc.vga().video_memory();
    return {v.begin(), v.end()};
  }
  std::array<std::uint8_t, pc::kDacBytes> dac() const { return pc.vga().dac(); }
  bool all_blocks_freed() {
    return pc.dos_memory().blocks_in_use() == dos_blocks && pc.xms().blocks_in_use() == 0;
  }

  EffectHost host;
  pc::Pc pc;
  std::size_t dos_blocks = 0;
};

inline void append(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

}  // namespace halcyone::testing
