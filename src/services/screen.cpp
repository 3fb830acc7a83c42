/*
 * Drives the display through the PC's ports, BIOS calls and video writes, and steps palettes for
 * the fades. A fade changes the caller's working palette in place, so that buffer carries the
 * progress from one call to the next. Each pass runs a step function over the components and then
 * sends the whole palette to the DAC.
 */
#include "services/screen.hpp"

#include <algorithm>

#include "services/rle.hpp"

namespace halcyone {

void set_video_mode(pc::Pc& pc, std::uint8_t mode) { pc.bios_set_video_mode(mode); }

void wait_retrace(pc::Pc& pc) {
  while ((pc.in8(pc::kInputStatusPort) & pc::kRetraceBit) == 0) {
  }
}

void present_frame(pc::Pc& pc, std::span<const std::uint8_t> frame) {
  wait_retrace(pc);
  copy_frame(pc, frame);
}

void copy_frame(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination) {
  // The shortest of the three lengths wins, so a short source leaves the rest of the destination
  // as it was.
  const std::size_t n = std::min<std::size_t>({kFrameBytes, source.size(), destination.size()});
  std::copy_n(source.begin(), n, destination.begin());
}

void copy_frame(pc::Pc& pc, std::span<const std::uint8_t> source) {
  pc.video_write(0, source.first(std::min<std::size_t>(kFrameBytes, source.size())));
}

void clear_frame(std::span<std::uint8_t> frame) {
  std::fill_n(frame.begin(), std::min<std::size_t>(kFrameBytes, frame.size()), std::uint8_t{0});
}

void clear_screen(pc::Pc& pc) { pc.video_fill(0, kFrameBytes, 0); }

void rle_decode_to_screen(pc::Pc& pc, std::span<const std::uint8_t> source) {
  // Decoded in ordinary memory first, since rle_decode needs a span to write to. Only r.written
  // bytes go on, so the zero fill behind a short picture never reaches the Screen.
  std::array<std::uint8_t, kFrameBytes> picture{};
  const RleResult r = rle_decode(source, picture);
  pc.video_write(0, std::span<const std::uint8_t>(picture).first(r.written));
}

void set_palette(pc::Pc& pc, ConstPaletteView palette) {
  // The index has to be set first; the DAC then moves to the next colour by itself after every
  // three data bytes.
  pc.out8(pc::kDacWriteIndexPort, 0);
  pc.out8_block(pc::kDacDataPort, palette);
}

void set_palette_bios(pc::Pc& pc, ConstPaletteView palette) {
  pc.bios_set_dac_block(0, 256, palette);
}

void get_palette(pc::Pc& pc, PaletteView into) {
  pc.out8(pc::kDacReadIndexPort, 0);
  pc.in8_block(pc::kDacDataPort, into);
}

void set_colour(pc::Pc& pc, std::uint8_t index, std::uint8_t red, std::uint8_t green,
                std::uint8_t blue) {
  pc.bios_set_dac_register(index, red, green, blue);
}

std::uint8_t white_step(WhiteRule rule, std::uint8_t v) {
  switch (rule) {
    case WhiteRule::clamped_step_of_3:
      // Capping before adding keeps the result at 63 or less: 59 gives 62, while 60 and 62 both
      // give 63.
      return static_cast<std::uint8_t>(std::min<std::uint8_t>(v, 60) + 3);
    case WhiteRule::step_of_3:
      // 60 still becomes 63, but 61 and 62 stay, so a component that started at 1 ends at 61.
      return v < 61 ? static_cast<std::uint8_t>(v + 3) : v;
    case WhiteRule::step_of_2:
      return v < 62 ? static_cast<std::uint8_t>(v + 2) : v;
  }
  return v;
}

std::uint8_t black_step(std::uint8_t v) { return v != 0 ? static_cast<std::uint8_t>(v - 1) : v; }

std::uint8_t toward_step(TowardRule rule, std::uint8_t v, std::uint8_t t) {
  switch (rule) {
    case TowardRule::down:
      // Only equality stops the step, so v has to start at or above t; from below it would wrap
      // from 0 to 255.
      return v != t ? static_cast<std::uint8_t>(v - 1) : v;
    case TowardRule::masked_step:
      return v != (t & 63) ? static_cast<std::uint8_t>(v - 1) : v;
    case TowardRule::step_of_3: {
      if (v == t) return v;
      // With v = 2 and t = 0 this wraps to 255, which reads as -1 and so gives t.
      const auto lowered = static_cast<std::uint8_t>(v - 3);
      // The comparison is on signed bytes: an overshoot below 0 counts as below the target.
      return static_cast<std::int8_t>(lowered) < static_cast<std::int8_t>(t) ? t : lowered;
    }
    case TowardRule::up:
      // The mirror of down: v has to start at or below t.
      return v != t ? static_cast<std::uint8_t>(v + 1) : v;
  }
  return v;
}

void fade_to_white(pc::Pc& pc, PaletteView working, WhiteRule rule, int frames) {
  for (int f = 0; f < frames; ++f) {
    for (auto& v : working) v = white_step(rule, v);
    wait_retrace(pc);
    set_palette(pc, working);
  }
}

void fade_to_black(pc::Pc& pc, PaletteView working, int frames, int waits_per_step) {
  for (int f = 0; f < frames; ++f) {
    for (auto& v : working) v = black_step(v);
    for (int w = 0; w < waits_per_step; ++w) wait_retrace(pc);
    set_palette(pc, working);
  }
}

void fade_toward(pc::Pc& pc, PaletteView working, ConstPaletteView target, TowardRule rule,
                 int frames) {
  for (int f = 0; f < frames; ++f) {
    for (std::size_t i = 0; i < working.size(); ++i) {
      working[i] = toward_step(rule, working[i], target[i]);
    }
    if (rule != TowardRule::masked_step) wait_retrace(pc);
    set_palette(pc, working);
  }
}

}  // namespace halcyone
