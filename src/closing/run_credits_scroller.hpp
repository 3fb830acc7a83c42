#pragma once
// The closing scroller: the credits rise through the lower half of the screen one pixel row a
// frame in the built-in font, while the upper half replays the pictures the closing lens effect
// recorded, stretched to the full width. It runs until Esc, then returns in text mode.
#include <cstdint>
#include <span>

#include "pc/pc.hpp"

namespace halcyone {

// Frame rows: 0..99 the picture, 100 blank, 101..198 the text, 199 blank.
inline constexpr int kCreditsPictureRows = 100;
inline constexpr int kCreditsTextTopRow = 101;
inline constexpr int kCreditsTextEntryRow = 198;
inline constexpr std::uint32_t kCreditsPictureWidth = 160;
inline constexpr std::uint32_t kCreditsPictureBytes = 16'000;  // 160 x 100
inline constexpr std::uint32_t kCreditsRecordedBytes = 1'600'000;  // 100 pictures
// A flush-left line is placed as if it were this many characters wide.
inline constexpr std::uint16_t kCreditsFlushLeftWidth = 30;
inline constexpr std::uint8_t kCreditsTextColour = 255;

// Set-1 make codes the scroller looks for on port 60h.
inline constexpr std::uint8_t kScanEsc = 1;
inline constexpr std::uint8_t kScanSpace = 57;
inline constexpr std::uint8_t kScanL = 38;

// What the scroller keeps from frame to frame.
struct CreditsScroll {
  std::uint16_t line = 0;       // offset of the line being drawn in the text
  std::uint16_t glyph_row = 0;  // which of the 8 glyph rows is drawn next
  std::uint16_t quit = 0;       // set by Esc
  std::uint16_t closing_line = 0;  // set by L
  std::uint32_t picture_offset = 0;  // block offset of the next recorded picture
};

// One text step on the 320 x 200 frame: rows 102..199 move up by one, then row 198 receives the
// next glyph row of the current line (centred, or from x = 40 when the line holds the byte 2).
// At the text's end byte it starts over at the first line and at picture 0 and draws nothing.
// `text` is laid out as kCreditsText; its end also ends the text, and a line too wide for the row
// is cut at the row's end.
void credits_text_step(std::span<std::uint8_t> frame, std::span<const std::uint8_t> text,
                       CreditsScroll& scroll);

// Rows 0..99 of `frame` from a 160 x 100 picture: each picture pixel as two neighbouring pixels.
void stretch_credits_picture(std::span<const std::uint8_t> picture, std::span<std::uint8_t> frame);

// The fifteenth effect. `handover_handle` is the recorded pictures' block, which it frees. With
// `memory_class` 2 only picture 0 is shown. Reads nothing from the stream; ends in text mode and
// prints the closing line if L was pressed.
void run_credits_scroller(pc::Pc& pc, std::uint16_t memory_class, std::uint16_t handover_handle);

}  // namespace halcyone
