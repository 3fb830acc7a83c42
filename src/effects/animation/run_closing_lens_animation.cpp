#include "effects/animation/run_closing_lens_animation.hpp"

#include "services/conventional.hpp"
#include "services/frame_stream.hpp"
#include "services/screen.hpp"
#include "services/xms_store.hpp"
#include "services/music_position.hpp"

namespace halcyone {

namespace {

constexpr std::uint16_t kImageParagraphs = 4'000;
constexpr std::uint16_t kFrameParagraphs = kClosingFrameBytes / 16;
constexpr std::uint16_t kSmallMemoryClass = 2;
constexpr int kFadeOutSteps = 200;
constexpr int kFadeOutWaits = 3;

}  // namespace

ClosingBlocks closing_blocks(std::uint16_t memory_class) {
  if (memory_class == kSmallMemoryClass) return {64, 64};
  return {1'184, 1'563};
}

void run_closing_lens_animation(pc::Pc& pc, music::ModulePlayer& player, std::uint16_t stream,
                                std::uint16_t memory_class, std::uint16_t music_on,
                                std::uint16_t& handover_handle) {
  DosBlock image(pc, kImageParagraphs, "image buffer");
  DosBlock frame(pc, kFrameParagraphs, "frame buffer");
  DosBlock window(pc, kFrameWindowParagraphs, "frame window");

  Palette target{};
  pc.files().read(stream, target);
  Palette working{};
  working.fill(63);  // white: the animation comes down out of it
  set_palette_bios(pc, working);

  const bool small = memory_class == kSmallMemoryClass;
  const ClosingBlocks sizes = closing_blocks(memory_class);
  const std::uint16_t animation_block = xms_alloc(pc, sizes.animation_kb);
  const std::uint16_t record_block = xms_alloc(pc, sizes.record_kb);
  // The whole animation is read either way; a small block keeps only its first 64 KB.
  xms_fill_from_stream(pc, stream, kClosingAnimationBytes, animation_block, window.segment(),
                       std::uint32_t{sizes.animation_kb} * 1024);
  FrameStream animation{
      .block = animation_block, .total = kClosingAnimationBytes, .window = window.segment()};
  frame_stream_refill(pc, animation);

  const auto decoded = frame.bytes(kClosingFrameBytes);
  const auto screen_image = image.bytes(kFrameBytes);
  MagnifierLens lens;
  RingSave save;
  std::uint32_t frame_counter = 0;
  std::uint32_t record_offset = 0;
  for (;;) {
    frame_stream_decode(pc, animation, decoded);
    // With the large memory class the order is not looked at before every frame is kept, so an
    // early order 0 cannot leave the scroller short of pictures.
    if (small || record_offset >= kClosingRecordBytes) {
      if (music_position(pc).order == 0) break;
    }
    const Position position = music_position(pc);
    if (position.order == kClosingStopOrder && position.row >= kClosingStopRow) {
      if (music_on == 1) player.player_stop();
      set_music_order(pc, 0);
    }
    if (record_offset < kClosingRecordBytes) {
      xms_store(pc, record_block, record_offset, frame.far(), kClosingFrameBytes);
      record_offset += kClosingFrameBytes;
    }
    double_frame(decoded, screen_image);
    lens_apply(screen_image, lens, save);
    lens_move(lens, kClosingLensLimits);
    present_frame(pc, screen_image);
    fade_toward(pc, working, target, TowardRule::masked_step);
    if (small) {
      // The window still holds the first chunk: the next decode gives the first frame again,
      // and it is kept over frame 0.
      animation.next_chunk = 0;
      animation.position = 0;
      record_offset = 0;
    }
    if (++frame_counter == kClosingAnimationFrames) {
      frame_counter = 0;
      frame_stream_rewind(pc, animation);
    }
  }

  handover_handle = record_block;
  if (music_on == 1) player.player_stop();
  // The fade runs on the target itself; the untouched copy goes back up over the cleared screen
  // for the scroller's pictures.
  working = target;
  fade_to_black(pc, target, kFadeOutSteps, kFadeOutWaits);
  clear_screen(pc);
  set_palette_bios(pc, working);

  image.free();
  frame.free();
  window.free();
  xms_free(pc, animation_block);
}

}  // namespace halcyone
