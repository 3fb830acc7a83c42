#pragma once
// A fresh simulated PC on a virtual-time host for tests, with the program's own block already
// shrunk (as the start-up does) so that buffers can be allocated, and a fixture stream file.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "pc/pc.hpp"

namespace halcyone::testing {

class TestHost : public pc::Host {
 public:
  void console_write(std::string_view bytes) override { console.append(bytes); }
  pc::KeyPress wait_key() override { throw pc::HostStop{1, "no key"}; }
  void on_time(pc::Nanos now) override {
    if (time_hook) time_hook(now);
  }
  void refresh(const pc::VgaSnapshot& frame) override {
    if (refresh_hook) refresh_hook(frame);
  }

  std::string console;
  std::function<void(pc::Nanos)> time_hook;
  std::function<void(const pc::VgaSnapshot&)> refresh_hook;
};

struct Machine {
  explicit Machine(pc::MachineProfile profile = {}) : pc(profile, host) {
    pc.dos_memory().resize(pc.dos_memory().program_segment(), 0x1000);
    pc.bios_set_video_mode(0x13);
  }
  TestHost host;
  pc::Pc pc;
};

// A file in a fresh temporary directory that becomes the current directory, opened on the PC.
class StreamFile {
 public:
  StreamFile(pc::Pc& pc, const std::vector<std::uint8_t>& bytes) : pc_(pc) {
    std::random_device seed;
    dir_ = std::filesystem::temp_directory_path() /
           ("halcyone-test-" + std::to_string(::getpid()) + "-" + std::to_string(seed()));
    std::filesystem::create_directories(dir_);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    std::ofstream(dir_ / "stream.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    handle_ = *pc.files().open_read("stream.bin");
  }
  ~StreamFile() {
    pc_.files().close(handle_);
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }
  StreamFile(const StreamFile&) = delete;
  StreamFile& operator=(const StreamFile&) = delete;

  std::uint16_t handle() const { return handle_; }
  std::uint32_t position() const { return *pc_.files().seek(handle_, 0, pc::SeekOrigin::current); }

 private:
  pc::Pc& pc_;
  std::filesystem::path dir_;
  std::filesystem::path previous_;
  std::uint16_t handle_ = 0;
};

// Bytes that differ from their neighbours, so misplaced copies show.
inline std::vector<std::uint8_t> pattern(std::size_t n, unsigned seed = 0) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i)
    v[i] = static_cast<std::uint8_t>((i * 7 + i / 251 + seed) & 255);
  return v;
}

}  // namespace halcyone::testing
