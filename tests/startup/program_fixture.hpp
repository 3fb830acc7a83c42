#pragma once
// Test helpers for runs of the program: a scratch working directory, a program file in the
// original layout, small valid modules, and a host that scripts keys and records what it sees.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/pc.hpp"

namespace halcyone::testing {

// A fresh directory that is the working directory while the object lives.
class ScratchDirectory {
 public:
  ScratchDirectory() : previous_(std::filesystem::current_path()) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "halcyone-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    std::filesystem::current_path(path_);
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

inline void put_be16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(v);
}

// A valid 4-channel "M.K." module of exactly `size` bytes: `orders` positions over `patterns`
// patterns (position i plays pattern i % patterns), the first row setting speed 1 and tempo 255
// so that a row lasts about 10 ms, no notes, and the rest of the bytes as sample data.
inline std::vector<std::uint8_t> make_module(std::size_t size, int orders, int patterns) {
  constexpr std::size_t kPatterns = 1'084;
  std::vector<std::uint8_t> m(size, 0);
  const std::string_view title = "fixture";
  std::copy(title.begin(), title.end(), m.begin());
  m[950] = static_cast<std::uint8_t>(orders);
  m[951] = 127;
  for (int i = 0; i < orders; ++i)
    m[952 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i % patterns);
  m[1080] = 'M', m[1081] = '.', m[1082] = 'K', m[1083] = '.';
  // Row 0: channel 1 effect F01 (speed 1), channel 2 effect FFF (tempo 255).
  m[kPatterns + 2] = 0x0F, m[kPatterns + 3] = 0x01;
  m[kPatterns + 6] = 0x0F, m[kPatterns + 7] = 0xFF;
  std::size_t words =
      (size - kPatterns - std::size_t{1'024} * static_cast<std::size_t>(patterns)) / 2;
  for (std::size_t sample = 0; sample < 31 && words > 0; ++sample) {
    const std::size_t header = 20 + sample * 30;
    const std::size_t length = std::min<std::size_t>(words, 0xFFFF);
    put_be16(m, header + 22, static_cast<std::uint32_t>(length));
    m[header + 25] = 64;          // volume
    put_be16(m, header + 28, 1);  // no loop
    words -= length;
  }
  return m;
}

inline constexpr std::uint32_t kOriginalImage = 109'485;
inline constexpr std::uint32_t kOriginalModule1 = 267'992;
inline constexpr std::uint32_t kOriginalEffectData = 2'451'655;
inline constexpr std::uint32_t kOriginalModule2 = 173'535;

// The bytes of a program file in the original layout: an MZ image of 214 pages with 429 bytes in
// the last one (109,485 bytes), module 1, the effects' data as a counting pattern, module 2.
// `cut` bytes are left off the end.
inline std::vector<std::uint8_t> original_program_file(std::size_t cut = 0) {
  std::vector<std::uint8_t> file(kOriginalImage, 0);
  file[0] = 'M', file[1] = 'Z';
  file[2] = 429 & 0xFF, file[3] = 429 >> 8;  // bytes in the last page
  file[4] = 214, file[5] = 0;                // pages
  file[8] = 32;                              // header paragraphs
  const auto module1 = make_module(kOriginalModule1, 52, 44);
  file.insert(file.end(), module1.begin(), module1.end());
  for (std::uint32_t i = 0; i < kOriginalEffectData; ++i) {
    file.push_back(static_cast<std::uint8_t>(i * 7 + (i >> 16)));
  }
  const auto module2 = make_module(kOriginalModule2, 40, 39);
  file.insert(file.end(), module2.begin(), module2.end());
  file.resize(file.size() - cut);
  return file;
}

inline void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Keys for the BIOS wait: the characters, with a scan code that does not matter to the program.
inline std::vector<pc::KeyPress> keys(std::string_view text) {
  std::vector<pc::KeyPress> out;
  for (const char c : text) out.push_back({static_cast<std::uint8_t>(c), 0});
  return out;
}

struct RecordedEvent {
  pc::ProgramEvent event;
  std::string entry;  // a copy: the event's view is only valid during the call
  pc::Nanos time = 0;
  std::uint8_t order = 0, row = 0;
  bool temporary_file_present = false;
  std::size_t xms_blocks = 0;
  std::uint8_t mode = 0;
};

// Scripted keys, the console in a string, every program event with the machine's state at that
// moment, and Esc half a second after the closing effect starts.
class ScriptHost : public pc::Host {
 public:
  explicit ScriptHost(std::vector<pc::KeyPress> script = {}) : keys_(std::move(script)) {}
  void attach(pc::Pc& pc) { pc_ = &pc; }

  void console_write(std::string_view bytes) override { console.append(bytes); }
  pc::KeyPress wait_key() override {
    if (next_ >= keys_.size()) throw pc::HostStop{2, "no key left"};
    return keys_[next_++];
  }
  void video_mode_changed(std::uint8_t mode) override { mode_changes.push_back({mode, console}); }
  void on_time(pc::Nanos now) override {
    if (esc_at_ && now >= *esc_at_ && pc_ != nullptr) {
      pc_->push_scan_code(1);  // pressed once and held
      esc_at_.reset();
    }
    // A sequence that never ends fails instead of hanging: the whole run takes about 6.5 minutes.
    if (now > kGiveUpAfter && !gave_up_) {
      gave_up_ = true;
      throw pc::HostStop{99, "the run did not end"};
    }
  }
  void program_event(const pc::ProgramEvent& event) override {
    RecordedEvent r;
    r.event = event;
    r.entry = std::string(event.entry);
    if (pc_ != nullptr) {
      r.time = pc_->now();
      r.order = pc_->music_position().order.load();
      r.row = pc_->music_position().row.load();
      r.xms_blocks = pc_->xms().blocks_in_use();
      r.mode = pc_->vga().mode();
    }
    r.temporary_file_present =
        std::filesystem::exists(std::filesystem::symlink_status("halcyone.tmp"));
    events.push_back(r);
    if (event.kind == pc::ProgramEvent::Kind::enter && event.credits && pc_ != nullptr) {
      esc_at_ = pc_->now() + 500'000'000;
    }
    if (on_event) on_event(event);
  }

  std::vector<RecordedEvent> of_kind(pc::ProgramEvent::Kind kind) const {
    std::vector<RecordedEvent> out;
    for (const auto& e : events) {
      if (e.event.kind == kind) out.push_back(e);
    }
    return out;
  }

  struct ModeChange {
    std::uint8_t mode;
    std::string console_before;
  };
  std::string console;
  std::vector<RecordedEvent> events;
  std::vector<ModeChange> mode_changes;
  std::function<void(const pc::ProgramEvent&)> on_event;

 private:
  pc::Pc* pc_ = nullptr;
  std::vector<pc::KeyPress> keys_;
  std::size_t next_ = 0;
  std::optional<pc::Nanos> esc_at_;
  bool gave_up_ = false;
  static constexpr pc::Nanos kGiveUpAfter = 900'000'000'000;
};

}  // namespace halcyone::testing
