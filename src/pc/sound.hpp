#pragma once
// The sound card's side of the machine: an audio output at the replay rate that a source (the
// module player) fills, and the two position bytes that the player publishes.
#include <atomic>
#include <cstdint>
#include <span>

namespace halcyone::pc {

// Order and row of the module being played. Each byte is read and written on its own with
// relaxed single-byte loads and stores: the pair is not atomic, as on the real card.
struct MusicPosition {
  std::atomic<std::uint8_t> order{0};
  std::atomic<std::uint8_t> row{0};
};

// Produces interleaved stereo 16-bit frames. In virtual time the PC calls render from the thread
// that advances the clock; in real time the host calls it from its audio thread, so an
// implementation guards its own state.
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  // Fills all of `out` (2 * frames samples); silence where nothing plays.
  virtual void render(std::span<std::int16_t> out) = 0;
  // Moves on by out.size() / 2 frames when nobody listens. Everything but the sound must follow
  // as from render (the position in particular); `out` is scratch, its contents unspecified. A
  // source that goes on to render after skipping may sound different from one that never skipped.
  virtual void skip(std::span<std::int16_t> out) { render(out); }
};

}  // namespace halcyone::pc
