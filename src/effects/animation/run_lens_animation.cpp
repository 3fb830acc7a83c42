#include "effects/animation/run_lens_animation.hpp"

#include "services/conventional.hpp"
#include "services/frame_stream.hpp"
#include "services/screen.hpp"
#include "services/xms_store.hpp"
#include "services/music_position.hpp"

namespace halcyone {

namespace {
constexpr std::uint32_t kAnimationBytes = 469'505;
constexpr std::uint16_t kAnimationKb = 459;
constexpr std::uint32_t kSmallFrameBytes = 16'000;
constexpr int kFramesPlayed = 256;
constexpr std::uint8_t kEndOrder = 5;
}  // namespace

void run_lens_animation(pc::Pc& pc, std::uint16_t stream) {
  DosBlock image(pc, 4'096, "image buffer");
  DosBlock frame(pc, 1'000, "frame buffer");
  DosBlock window(pc, kFrameWindowParagraphs, "frame window");

  Palette palette{};
  pc.files().read(stream, palette);
  set_palette_bios(pc, palette);

  const std::uint16_t block = xms_alloc(pc, kAnimationKb);
  xms_fill_from_stream(pc, stream, kAnimationBytes, block, window.segment());
  FrameStream animation{.block = block, .total = kAnimationBytes, .window = window.segment()};
  frame_stream_refill(pc, animation);

  const auto screen_image = image.bytes(kFrameBytes);
  bool ended = false;
  for (int shown = 0; shown < kFramesPlayed; ++shown) {
    frame_stream_decode(pc, animation, frame.bytes(kSmallFrameBytes));
    if (music_position(pc).order == kEndOrder) {
      ended = true;  // this frame is not shown
      break;
    }
    double_frame(frame.bytes(kSmallFrameBytes), screen_image);
    present_frame(pc, screen_image);
  }

  if (!ended) {
    // The window is free now: it keeps the last image, the lens works on a fresh copy each frame.
    const auto frozen = window.bytes(kFrameBytes);
    copy_frame(screen_image, frozen);
    MagnifierLens lens;
    RingSave save;
    do {
      copy_frame(frozen, screen_image);
      lens_apply(image.bytes(), lens, save);
      lens_move(lens, kLensAnimationLimits);
      present_frame(pc, screen_image);
    } while (music_position(pc).order != kEndOrder);
  }

  fade_to_white(pc, palette, WhiteRule::clamped_step_of_3, 64);
  image.free();
  frame.free();
  window.free();
  xms_free(pc, block);
}

}  // namespace halcyone
