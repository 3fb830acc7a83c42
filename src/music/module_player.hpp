#pragma once
// The module player: plays 4-channel "M.K." modules from files through the PC's sound output and
// publishes the order and row it is at in the PC's MusicPosition bytes.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "music/module_source.hpp"
#include "pc/pc.hpp"

namespace halcyone::music {

class ModulePlayer {
 public:
  explicit ModulePlayer(pc::Pc& pc);
  ~ModulePlayer();
  ModulePlayer(const ModulePlayer&) = delete;
  ModulePlayer& operator=(const ModulePlayer&) = delete;

  void memory_manager_init();
  // Prepares the output at `rate` (capped at 22,050 Hz); false when no sound device answers.
  bool player_init(std::uint16_t rate);
  // Loads the module from the file (in the current directory); sets the position to (0, 0).
  // False when the file cannot be read or is not a module.
  bool player_load(std::string_view file_name);
  // Whether the loaded module, as it really plays, meets each of `waits` in turn within
  // `seconds`: an effect that waits for a position the module never plays would wait for ever.
  bool player_plays_through(std::span<const PositionWait> waits, double seconds) const;
  void player_start(std::uint8_t mode);
  void player_stop();
  void player_free();
  void player_shutdown();
  void memory_manager_shutdown();

  // The operations called so far, in order ("player_init 22000", "player_load halcyone.tmp", ...),
  // so that a test can check the sequence the driver makes.
  const std::vector<std::string>& calls() const { return calls_; }

  struct Impl;

 private:
  pc::Pc& pc_;
  std::unique_ptr<Impl> impl_;
  std::vector<std::string> calls_;
};

}  // namespace halcyone::music
