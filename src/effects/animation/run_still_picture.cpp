#include "effects/animation/run_still_picture.hpp"

#include "services/conventional.hpp"
#include "services/screen.hpp"
#include "services/music_position.hpp"

namespace halcyone {

namespace {
constexpr std::uint16_t kPictureBytes = 43'348;
constexpr std::uint8_t kEndOrder = 12;
constexpr std::uint8_t kEndRow = 1;
constexpr int kFadeFrames = 100;
}  // namespace

void run_still_picture(pc::Pc& pc, std::uint16_t stream) {
  DosBlock picture(pc, 4'000, "picture buffer");
  Palette target{};
  pc.files().read(stream, target);
  const std::uint16_t got = pc.files().read(stream, picture.bytes(kPictureBytes));
  // Visible at once, under whatever palette the display holds.
  rle_decode_to_screen(pc, picture.bytes(got));

  Palette working;
  working.fill(63);
  fade_toward(pc, working, target, TowardRule::down, kFadeFrames);

  // The order first, and only once it has come the row, in a read of its own: a row 0 sends the
  // wait back to the order.
  for (;;) {
    if (music_position(pc).order < kEndOrder) continue;
    if (music_position(pc).row >= kEndRow) break;
  }

  picture.free();
  fade_to_black(pc, target, kFadeFrames);
  clear_screen(pc);
}

}  // namespace halcyone
