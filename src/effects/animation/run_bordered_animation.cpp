#include "effects/animation/run_bordered_animation.hpp"

#include "services/conventional.hpp"
#include "services/frame_stream.hpp"
#include "services/screen.hpp"
#include "services/xms_store.hpp"
#include "services/music_position.hpp"

namespace halcyone {

namespace {

constexpr std::uint16_t kImageParagraphs = 4'000;
constexpr std::uint16_t kFrameParagraphs = kBorderedFrameBytes / 16;
constexpr std::uint32_t kFrameWidth = 100;
constexpr std::uint32_t kFrameHeight = 100;
constexpr std::uint8_t kEndOrder = 26;
constexpr int kFadeOutFrames = 100;

}  // namespace

void scale_frame_3x2(std::span<const std::uint8_t> frame, std::span<std::uint8_t> image) {
  if (frame.size() < kBorderedFrameBytes || image.size() < kFrameBytes) return;
  for (std::uint32_t y = 0; y < kScreenHeight; ++y) {
    const std::uint8_t* source = frame.data() + (y / 2) * kFrameWidth;
    std::uint8_t* row = image.data() + y * kScreenWidth + kBorderWidth;
    for (std::uint32_t x = 0; x < 3 * kFrameWidth; ++x) row[x] = source[x / 3];
  }
  static_assert(2 * kFrameHeight == kScreenHeight);
  static_assert(3 * kFrameWidth + 2 * kBorderWidth == kScreenWidth);
}

void run_bordered_animation(pc::Pc& pc, std::uint16_t stream, std::uint16_t& handover_handle) {
  DosBlock image(pc, kImageParagraphs, "image buffer");
  DosBlock frame(pc, kFrameParagraphs, "frame buffer");
  DosBlock window(pc, kFrameWindowParagraphs, "frame window");

  Palette target{};
  pc.files().read(stream, target);
  Palette working{};  // black: the animation rises out of it
  set_palette_bios(pc, working);

  const std::uint16_t animation_block = xms_alloc(pc, kBorderedAnimationKb);
  const std::uint16_t record_block = xms_alloc(pc, kBorderedRecordBlockKb);
  xms_fill_from_stream(pc, stream, kBorderedAnimationBytes, animation_block, window.segment());
  const auto screen_image = image.bytes(kFrameBytes);
  clear_frame(screen_image);
  FrameStream animation{
      .block = animation_block, .total = kBorderedAnimationBytes, .window = window.segment()};
  frame_stream_refill(pc, animation);

  const auto decoded = frame.bytes(kBorderedFrameBytes);
  std::uint32_t frame_counter = 0;
  std::uint32_t record_offset = 0;
  bool recording = true;
  for (;;) {
    frame_stream_decode(pc, animation, decoded);
    if (music_position(pc).order == kEndOrder) break;  // this frame is neither shown nor kept
    scale_frame_3x2(decoded, screen_image);
    present_frame(pc, screen_image);
    fade_toward(pc, working, target, TowardRule::up);
    if (recording) {
      xms_store(pc, record_block, record_offset, frame.far(), kBorderedFrameBytes);
      record_offset += kBorderedFrameBytes;
    }
    if (++frame_counter == kBorderedFrames) {
      recording = false;
      frame_counter = 0;
      frame_stream_rewind(pc, animation);
    }
  }

  // The fade runs on the target itself; the untouched copy goes back up over the cleared screen,
  // which is the palette the lit cube reads back.
  working = target;
  fade_to_black(pc, target, kFadeOutFrames);
  clear_screen(pc);
  set_palette(pc, working);

  image.free();
  frame.free();
  window.free();
  xms_free(pc, animation_block);
  handover_handle = record_block;
}

}  // namespace halcyone
