#pragma once
// The display every effect shares: mode 13h, the DAC palette, retrace pacing, whole-frame copies
// and the palette fades. The Screen is video memory and is written only through the PC's video
// calls; an OffscreenFrame is a 64,000-byte buffer in conventional memory laid out like it.
#include <array>
#include <cstdint>
#include <span>

#include "pc/pc.hpp"

namespace halcyone {

inline constexpr std::uint32_t kFrameBytes = pc::kScreenBytes;  // 320 x 200, row-major
inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;

// 256 entries of red, green, blue; 6-bit DAC values in the low bits of each byte.
using Palette = std::array<std::uint8_t, pc::kDacBytes>;
using PaletteView = std::span<std::uint8_t, pc::kDacBytes>;
using ConstPaletteView = std::span<const std::uint8_t, pc::kDacBytes>;

// Video BIOS function 0: 3 is the text mode, 13h the 320 x 200 x 256 graphics mode.
void set_video_mode(pc::Pc& pc, std::uint8_t mode);

// Polls port 3DAh until bit 3 (vertical retrace) reads 1. Inside a retrace it returns at once: it
// does not wait for the next one.
void wait_retrace(pc::Pc& pc);

// wait_retrace, then the first 64,000 bytes of `frame` to the Screen in one pass.
void present_frame(pc::Pc& pc, std::span<const std::uint8_t> frame);
// 64,000 bytes from one frame buffer to another, no wait.
void copy_frame(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination);
// 64,000 bytes of a frame buffer to the Screen, no wait.
void copy_frame(pc::Pc& pc, std::span<const std::uint8_t> source);
// Colour 0 over the first 64,000 bytes, no wait.
void clear_frame(std::span<std::uint8_t> frame);
void clear_screen(pc::Pc& pc);
// rle_decode of one picture from `source` straight onto the Screen (320 x 200): the bytes it
// writes reach video memory from offset 0; what a short picture leaves out stays as it was.
void rle_decode_to_screen(pc::Pc& pc, std::span<const std::uint8_t> source);

// The whole palette through the DAC ports from colour 0 (index to 3C8h, 768 bytes to 3C9h).
void set_palette(pc::Pc& pc, ConstPaletteView palette);
// The whole palette through the video BIOS (function 10h/12h, registers 0..255).
void set_palette_bios(pc::Pc& pc, ConstPaletteView palette);
// Reads the DAC back, colour 0 first (index to 3C7h, 768 bytes from 3C9h).
void get_palette(pc::Pc& pc, PaletteView into);
// One register through the video BIOS (function 10h/10h).
void set_colour(pc::Pc& pc, std::uint8_t index, std::uint8_t red, std::uint8_t green,
                std::uint8_t blue);

// The rules of the fades toward white, applied to each component v:
//   clamped_step_of_3: v = min(v, 60) + 3
//   step_of_3:         v += 3 while v < 61
//   step_of_2:         v += 2 while v < 62
enum class WhiteRule { clamped_step_of_3, step_of_3, step_of_2 };
// The rules of the fades toward a target palette, v a working component and t its target:
//   down:        v -= 1 while v != t
//   masked_step: v -= 1 while v != (t & 63)
//   step_of_3:   v -= 3 while v != t, then v = t if v is now below t (signed bytes)
//   up:          v += 1 while v != t
enum class TowardRule { down, masked_step, step_of_3, up };

// One application of a rule to one component (bytes wrap as on the machine).
std::uint8_t white_step(WhiteRule rule, std::uint8_t v);
std::uint8_t black_step(std::uint8_t v);
std::uint8_t toward_step(TowardRule rule, std::uint8_t v, std::uint8_t t);

// `frames` times: the rule over all 768 bytes, wait_retrace, set_palette(working).
void fade_to_white(pc::Pc& pc, PaletteView working, WhiteRule rule, int frames);
// `frames` times: v -= 1 where v != 0, `waits_per_step` wait_retrace calls, set_palette.
void fade_to_black(pc::Pc& pc, PaletteView working, int frames, int waits_per_step = 1);
// `frames` passes of the rule, each followed by wait_retrace (except for the masked step, which
// never waits) and set_palette(working). Single-step users call it once per frame of their loop.
void fade_toward(pc::Pc& pc, PaletteView working, ConstPaletteView target, TowardRule rule,
                 int frames = 1);

}  // namespace halcyone
