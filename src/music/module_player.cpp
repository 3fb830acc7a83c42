/*
 * Turns the player's operations into actions on one ModuleSource, which the PC pulls sound from
 * once player_init has opened the audio. Loading and starting only change that source's state, so
 * they work in either order with player_init, but nothing is heard until all three have succeeded.
 * Operations log themselves before acting, so failed calls are recorded too.
 */
#include "music/module_player.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "music/module_source.hpp"

namespace halcyone::music {

struct ModulePlayer::Impl {
  explicit Impl(pc::MusicPosition& position) : source(position) {}
  ModuleSource source;
  bool audio_open = false;
};

ModulePlayer::ModulePlayer(pc::Pc& pc)
    : pc_(pc), impl_(std::make_unique<Impl>(pc.music_position())) {}

ModulePlayer::~ModulePlayer() {
  // The PC must not keep calling a source that is about to go.
  if (impl_->audio_open) pc_.close_audio();
}

// The memory manager of a DOS player; here the module lives in host memory, so only the call
// is recorded.
void ModulePlayer::memory_manager_init() { calls_.emplace_back("memory_manager_init"); }

bool ModulePlayer::player_init(std::uint16_t rate) {
  calls_.push_back("player_init " + std::to_string(rate));
  // A request for 44,100 is logged as such but plays at 22,050.
  const int capped = std::min<int>(rate, kMaxReplayRate);
  // The rate is set before the output opens, so the first chunk rendered already has it.
  impl_->source.set_rate(capped);
  if (impl_->audio_open) pc_.close_audio();
  impl_->audio_open = pc_.open_audio(capped, &impl_->source);
  return impl_->audio_open;
}

bool ModulePlayer::player_load(std::string_view file_name) {
  calls_.push_back("player_load " + std::string(file_name));
  std::ifstream file{std::string(file_name), std::ios::binary};
  // Failing here or below leaves the previously loaded module in place, still playing if it was.
  if (!file) return false;
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                        std::istreambuf_iterator<char>()};
  if (file.bad()) return false;
  return impl_->source.load(bytes);
}

bool ModulePlayer::player_plays_through(std::span<const PositionWait> waits,
                                        double seconds) const {
  return impl_->source.plays_through(waits, seconds);
}

// `mode` is only logged. Starting after player_stop resumes from the held position; with no module
// loaded it stays silent.
void ModulePlayer::player_start(std::uint8_t mode) {
  calls_.push_back("player_start " + std::to_string(mode));
  impl_->source.start();
}

void ModulePlayer::player_stop() {
  calls_.emplace_back("player_stop");
  impl_->source.stop();
}

void ModulePlayer::player_free() {
  calls_.emplace_back("player_free");
  impl_->source.free();
}

void ModulePlayer::player_shutdown() {
  calls_.emplace_back("player_shutdown");
  if (impl_->audio_open) pc_.close_audio();
  // Cleared so that the destructor doesn't close the audio a second time.
  impl_->audio_open = false;
}

void ModulePlayer::memory_manager_shutdown() { calls_.emplace_back("memory_manager_shutdown"); }

}  // namespace halcyone::music
