#pragma once
// The player's sound source: renders the loaded module with libopenmpt while playback runs,
// silence otherwise, and publishes the order and row it has reached after each rendered chunk.
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "pc/sound.hpp"

namespace openmpt {
class module_ext;
}

namespace halcyone::music {

// The mixer's settings. A mid-90s software mixer on a Sound Blaster card resampled with linear
// interpolation at best: it takes the harsh aliasing off nearest-sample mixing at 10 to 22 kHz
// and keeps the bright, slightly grainy sound that sharper filters would polish away. A stereo
// card played the format's left/right channel pairs hard apart; 150 % in libopenmpt's scale
// (100 % leaves each channel a quarter on the far side, 200 % is hard) keeps that wide picture
// with a 1/8 crossfeed, so that no channel sits in one ear alone on headphones.
inline constexpr int kInterpolationFilter = 2;  // linear
inline constexpr int kStereoSeparationPercent = 150;
inline constexpr int kMaxReplayRate = 22'050;

// A position an effect waits for: the order equal to `order` (exact) or at least it, and then the
// row at least `row`.
struct PositionWait {
  std::uint8_t order = 0;
  std::uint8_t row = 0;
  bool exact = false;
};

// How long a position must last for an effect to see it: the effects poll once a frame or
// faster, and the slowest frames come 35 times a second.
inline constexpr double kLeastHoldSeconds = 0.03;

class ModuleSource final : public pc::AudioSource {
 public:
  explicit ModuleSource(pc::MusicPosition& position);
  ~ModuleSource() override;
  ModuleSource(const ModuleSource&) = delete;
  ModuleSource& operator=(const ModuleSource&) = delete;

  // The rate render produces; before it is set render gives silence.
  void set_rate(int rate);
  // Replaces the loaded module; false (and nothing changed) when the bytes are not a module.
  // On success the position is (0, 0) and playback is stopped.
  bool load(std::span<const std::uint8_t> bytes);
  void start();
  void stop();   // the position stays where it is
  void free();   // drops the module; render gives silence
  bool playing() const;
  bool loaded() const;
  // Whether the loaded module, played from its start as playback plays it (jumps, breaks, loops
  // and delays followed), meets every wait in turn, each for kLeastHoldSeconds, within
  // `seconds`: a muted playthrough, which takes milliseconds.
  bool plays_through(std::span<const PositionWait> waits, double seconds) const;

  void render(std::span<std::int16_t> out) override;
  // Plays on with every channel muted: the player skips their mixing but keeps its rows, orders
  // and ticks exactly as when it renders.
  void skip(std::span<std::int16_t> out) override;

 private:
  void play(std::span<std::int16_t> out, bool muted);

  mutable std::mutex mutex_;
  pc::MusicPosition& position_;
  std::unique_ptr<openmpt::module_ext> module_;
  std::vector<std::uint8_t> bytes_;  // what module_ was loaded from, for plays_through
  bool muted_ = false;
  int rate_ = 0;
  bool playing_ = false;
};

}  // namespace halcyone::music
