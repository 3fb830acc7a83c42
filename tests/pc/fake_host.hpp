#pragma once
// A host for the machine's own tests: virtual time unless told otherwise, and a record of
// everything the machine hands it.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "pc/host.hpp"
#include "pc/sound.hpp"

namespace halcyone::pc::testing {

class FakeHost : public Host {
 public:
  void console_write(std::string_view bytes) override { console += bytes; }
  KeyPress wait_key() override {
    if (keys.empty()) throw HostStop{2, "no key left"};
    const KeyPress k = keys.front();
    keys.pop_front();
    return k;
  }
  void video_mode_changed(std::uint8_t mode) override { modes.push_back(mode); }
  void refresh(const VgaSnapshot& frame) override {
    frames.push_back(frame.frame);
    frame_times.push_back(frame.time);
  }
  void audio(std::span<const std::int16_t> samples, int rate) override {
    audio_rate = rate;
    audio_calls.push_back(static_cast<std::int64_t>(samples.size() / 2));
    this->samples.insert(this->samples.end(), samples.begin(), samples.end());
  }
  void on_time(Nanos now) override { last_time = now; }

  std::string console;
  std::deque<KeyPress> keys;
  std::vector<std::uint8_t> modes;
  std::vector<std::int64_t> frames;
  std::vector<Nanos> frame_times;
  int audio_rate = 0;
  std::vector<std::int64_t> audio_calls;  // frames per chunk
  std::vector<std::int16_t> samples;
  Nanos last_time = 0;
};

// A real-time host whose sleeps wake `lateness` after each requested time.
class LateHost : public FakeHost {
 public:
  explicit LateHost(Nanos lateness) : lateness_(lateness) {}
  void pace(Nanos t) override {
    wall = std::max(wall, t + lateness_);
    ++paces;
  }
  Nanos wall = 0;
  int paces = 0;

 private:
  Nanos lateness_;
};

// Numbers its frames 0, 1, 2, ... in both channels, so order and gaps show in the output.
class CountingSource : public AudioSource {
 public:
  explicit CountingSource(std::function<Nanos()> clock) : clock_(std::move(clock)) {}
  void render(std::span<std::int16_t> out) override {
    render_times.push_back(clock_());
    for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
      out[i] = out[i + 1] = static_cast<std::int16_t>(next_++);
    }
  }

 private:
  std::function<Nanos()> clock_;
  std::uint16_t next_ = 0;

 public:
  std::vector<Nanos> render_times;
};

}  // namespace halcyone::pc::testing
