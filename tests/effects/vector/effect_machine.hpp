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

// A file in a fresh temporary directory, opened on the PC; the directory goes with it.
class StreamFile {
 public:
  StreamFile(pc::Pc& pc, const std::vector<std::uint8_t>& bytes) : pc_(pc) {
    std::random_device seed;
    dir_ = std::filesystem::temp_directory_path() /
           ("halcyone-vector-" + std::to_string(::getpid()) + "-" + std::to_string(seed()));
    std::filesystem::create_directories(dir_);
    const auto path = dir_ / "stream.bin";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    handle_ = pc.files().open_read("stream.bin").value_or(0);
  }
  ~StreamFile() {
    pc_.files().close(handle_);
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }
  StreamFile(const StreamFile&) = delete;
  StreamFile& operator=(const StreamFile&) = delete;

  std::uint16_t handle() const { return handle_; }
  std::uint32_t position() const {
    return pc_.files().seek(handle_, 0, pc::SeekOrigin::current).value_or(0);
  }

 private:
  pc::Pc& pc_;
  std::filesystem::path dir_;
  std::filesystem::path previous_;
  std::uint16_t handle_ = 0;
};

// Bytes that differ from their neighbours, so that misplaced copies show.
inline std::vector<std::uint8_t> pattern(std::size_t n, unsigned seed = 0) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i)
    v[i] = static_cast<std::uint8_t>((i * 7 + i / 251 + seed) & 255);
  return v;
}

inline void append(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

}  // namespace halcyone::testing
