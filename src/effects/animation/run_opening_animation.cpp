#include "effects/animation/run_opening_animation.hpp"

#include <algorithm>
#include <array>

#include "services/conventional.hpp"
#include "services/frame_stream.hpp"
#include "services/rle.hpp"
#include "services/xms_store.hpp"

namespace halcyone {

namespace {
constexpr std::uint32_t kAnimationBytes = 459'973;
constexpr std::uint16_t kAnimationKb = 450;
constexpr std::uint16_t kOverlayKb = 188;
constexpr std::array<std::uint16_t, 3> kOverlayBytes{3'907, 2'710, 5'863};
constexpr std::uint32_t kSmallFrameBytes = 16'000;
constexpr int kFramesPerCycle = 39;  // the 40th frame of the data is never shown
constexpr std::uint8_t kEndOrder = 3;
constexpr std::size_t kOverlayColours = 224 * 3;  // first byte of colours 224..255
}  // namespace

Position opening_adjusted_position(Position p) {
  if (p.row == 0 && p.order != 0) return {static_cast<std::uint8_t>(p.order - 1), 15};
  return p;
}

void opening_palette_step(Palette& display, const Palette& reference, Position p) {
  if (p.order == 2 && p.row >= 29) {
    for (auto& v : display) v = v < 4 ? 0 : static_cast<std::uint8_t>(v - 4);
  }
  if (p.row <= 2) {
    std::copy(reference.begin() + kOverlayColours, reference.end(),
              display.begin() + kOverlayColours);
  }
  if (p.row >= 4 && p.order != 2) {
    for (std::size_t i = kOverlayColours; i < display.size(); ++i) {
      if (display[i] <= 60) display[i] = static_cast<std::uint8_t>(display[i] + 2);
    }
  }
}

void lay_overlay(std::span<const std::uint8_t> overlay, std::span<std::uint8_t> image) {
  const std::size_t n = std::min(overlay.size(), image.size());
  // Without a branch, so that the compiler lays many pixels at a time.
  for (std::size_t i = 0; i < n; ++i) image[i] = overlay[i] != 0 ? overlay[i] : image[i];
}

void run_opening_animation(pc::Pc& pc, music::ModulePlayer& player, std::uint16_t stream,
                           std::uint16_t music_on) {
  DosBlock image(pc, 4'000, "image buffer");
  DosBlock frame(pc, 4'000, "frame buffer");
  DosBlock window(pc, kFrameWindowParagraphs, "frame window");

  Palette display{};
  pc.files().read(stream, display);
  const std::uint16_t animation_block = xms_alloc(pc, kAnimationKb);
  xms_fill_from_stream(pc, stream, kAnimationBytes, animation_block, window.segment());
  Palette reference{};
  pc.files().read(stream, reference);
  std::copy(reference.begin() + kOverlayColours, reference.end(),
            display.begin() + kOverlayColours);
  reference = display;
  set_palette_bios(pc, display);

  const std::uint16_t overlay_block = xms_alloc(pc, kOverlayKb);
  for (std::uint32_t k = 0; k < kOverlayBytes.size(); ++k) {
    const std::uint16_t got = pc.files().read(stream, frame.bytes(kOverlayBytes[k]));
    rle_decode(frame.bytes(got), image.bytes(kFrameBytes));
    xms_store(pc, overlay_block, k * kFrameBytes, image.far(), kFrameBytes);
  }

  if (music_on == 1) player.player_start(1);

  FrameStream animation{
      .block = animation_block, .total = kAnimationBytes, .window = window.segment()};
  frame_stream_refill(pc, animation);

  const auto picture = frame.bytes(kFrameBytes);
  const auto screen_image = image.bytes(kFrameBytes);
  int counter = 0;
  for (;;) {
    frame_stream_decode(pc, animation, frame.bytes(kSmallFrameBytes));
    const Position p = opening_adjusted_position(music_position(pc));
    if (p.order == kEndOrder) break;
    opening_palette_step(display, reference, p);
    double_frame(picture, screen_image);
    xms_load(pc, overlay_block, p.order * kFrameBytes, frame.far(), kFrameBytes);
    lay_overlay(picture, screen_image);
    present_frame(pc, screen_image);
    set_palette(pc, display);
    if (++counter == kFramesPerCycle) {
      counter = 0;
      frame_stream_rewind(pc, animation);
    }
  }

  clear_screen(pc);
  image.free();
  frame.free();
  window.free();
  xms_free(pc, animation_block);
  xms_free(pc, overlay_block);
}

}  // namespace halcyone
