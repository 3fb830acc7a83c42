/*
 * Builds each frame of the credits in a memory image and copies it to the screen until Esc is
 * read. Every pass first moves the text rows, then fetches a picture into a second block and
 * widens it over the upper rows; the two halves write separate rows, so neither disturbs the
 * other. CreditsScroll carries the text position and picture offset from frame to frame, and the
 * text step resets both together when the credits end.
 */
#include "closing/run_credits_scroller.hpp"

#include <algorithm>

#include "font/credits_font.hpp"
#include "closing/credits_text.hpp"
#include "services/conventional.hpp"
#include "services/frame_stream.hpp"
#include "services/screen.hpp"
#include "services/xms_store.hpp"

namespace halcyone {

namespace {

// A paragraph is 16 bytes: 4,096 of them give 65,536 bytes, enough for the 320 x 200 frame, and
// 1,000 are exactly one picture of 16,000 bytes.
constexpr std::uint16_t kFrameParagraphs = 4'096;
constexpr std::uint16_t kPictureParagraphs = 1'000;
constexpr std::uint16_t kSmallMemoryClass = 2;
constexpr std::size_t kRow = kScreenWidth;
constexpr std::size_t kGlyphWidth = 8;

}  // namespace

void credits_text_step(std::span<std::uint8_t> frame, std::span<const std::uint8_t> text,
                       CreditsScroll& scroll) {
  if (frame.size() < kFrameBytes) return;
  // Rows 102..199 up into 101..198, lowest address first; row 199 itself is never written.
  std::copy(frame.begin() + (kCreditsTextTopRow + 1) * kRow, frame.begin() + kFrameBytes,
            frame.begin() + kCreditsTextTopRow * kRow);

  // An index past the span reads as the end byte, so the scans below stop even if the text has no
  // terminator.
  const auto byte_at = [&](std::size_t i) {
    return i < text.size() ? text[i] : kCreditsTextEnd;
  };
  const auto line_ends = [](std::uint8_t b) {
    return b == kCreditsLineEnd || b == kCreditsTextEnd;
  };
  if (byte_at(scroll.line) == kCreditsTextEnd) {
    // The whole text has passed: it starts again, and so do the pictures.
    scroll.line = 0;
    scroll.glyph_row = 0;
    scroll.picture_offset = 0;
    return;
  }

  std::size_t end = scroll.line;
  std::uint16_t n = 0;
  bool flush_left = false;
  for (; !line_ends(byte_at(end)); ++end) {
    flush_left = flush_left || byte_at(end) == kCreditsFlushLeft;
    ++n;
  }
  // The count included the byte 2 itself; the fixed width replaces it. 30 x 8 = 240 pixels leave
  // an indent of 40, while a centred line of 20 characters gets (320 - 160) / 2 = 80.
  if (flush_left) n = kCreditsFlushLeftWidth;

  const auto row = frame.subspan(kCreditsTextEntryRow * kRow, kRow);
  const std::size_t indent = std::size_t{n} * kGlyphWidth <= kRow
                                 ? (kRow - std::size_t{n} * kGlyphWidth) / 2
                                 : 0;
  // Pixels to the right of the text need no clearing: the shift has just brought the blank row 199
  // into this row.
  std::fill_n(row.begin(), indent, std::uint8_t{0});
  std::size_t x = indent;
  for (std::size_t i = scroll.line; i < end; ++i) {
    const std::uint8_t c = byte_at(i);
    if (c == kCreditsFlushLeft) continue;
    const bool in_font =
        c >= kCreditsFontFirstCode && c < kCreditsFontFirstCode + kCreditsFontGlyphs;
    // For a code below the font the subtraction wraps to a huge index, so the table may be read
    // only after in_font has been tested.
    const std::size_t glyph = (std::size_t{c} - kCreditsFontFirstCode) * kCreditsGlyphBytes +
                              std::size_t{scroll.glyph_row} * kGlyphWidth;
    for (std::size_t k = 0; k < kGlyphWidth; ++k, ++x) {
      if (x >= kRow) continue;
      const bool lit = in_font && kCreditsFont[glyph + k] != ' ';
      row[x] = lit ? kCreditsTextColour : std::uint8_t{0};
    }
  }

  if (++scroll.glyph_row == kGlyphWidth) {
    scroll.glyph_row = 0;
    // A line end is stepped over, but an end byte is not: the next step must find it at
    // scroll.line to restart. An empty line also takes eight steps and so leaves eight blank rows.
    scroll.line = static_cast<std::uint16_t>(byte_at(end) == kCreditsLineEnd ? end + 1 : end);
  }
}

void stretch_credits_picture(std::span<const std::uint8_t> picture,
                             std::span<std::uint8_t> frame) {
  if (picture.size() < kCreditsPictureBytes || frame.size() < kCreditsPictureRows * kRow) return;
  for (std::size_t y = 0; y < kCreditsPictureRows; ++y) {
    for (std::size_t x = 0; x < kCreditsPictureWidth; ++x) {
      const std::uint8_t v = picture[y * kCreditsPictureWidth + x];
      // Picture pixel (2, 1) is byte 162 and lands in frame bytes 324 and 325.
      frame[y * kRow + 2 * x] = v;
      frame[y * kRow + 2 * x + 1] = v;
    }
  }
}

void run_credits_scroller(pc::Pc& pc, std::uint16_t memory_class, std::uint16_t handover_handle) {
  DosBlock frame(pc, kFrameParagraphs, "scroller frame");
  DosBlock picture(pc, kPictureParagraphs, "scroller picture");
  // The rest of the palette is the recorded pictures'; only the text colour becomes white.
  set_colour(pc, kCreditsTextColour, 63, 63, 63);
  const auto image = frame.bytes(kFrameBytes);
  // The text step relies on this: it copies row 199 upward but never writes it, so anything left
  // there would smear through the text.
  clear_frame(image);

  const RecordedFrames recorded{.block = handover_handle,
                                .frame_size = kCreditsPictureBytes,
                                .frames = kCreditsRecordedBytes / kCreditsPictureBytes};
  CreditsScroll scroll;
  for (;;) {
    // The controller keeps the latest scan code: a held Space reads 57 until it is released.
    const std::uint8_t key = pc.in8(pc::kKeyboardDataPort);
    if (key == kScanEsc) {
      scroll.quit = 1;
    } else {
      if (key == kScanL) scroll.closing_line = 1;
      // Space holds back only the text; the pictures below keep running.
      if (key != kScanSpace) credits_text_step(image, kCreditsText, scroll);
    }
    if (scroll.quit != 0) break;

    if (memory_class != kSmallMemoryClass) {
      recorded_frames_next(pc, recorded, scroll.picture_offset, picture.far());
    } else {
      // This branch leaves the offset alone, so it stays 0 and the same picture is loaded each
      // time.
      xms_load(pc, handover_handle, scroll.picture_offset, picture.far(), kCreditsPictureBytes);
    }
    stretch_credits_picture(picture.bytes(kCreditsPictureBytes), image);
    // No retrace wait: the scroll runs as fast as frames can be built and copied.
    copy_frame(pc, image);
  }

  frame.free();
  picture.free();
  xms_free(pc, handover_handle);
  // Setting the mode clears the screen, so the closing line has to be printed after it.
  set_video_mode(pc, 3);
  if (scroll.closing_line != 0) pc.dos_print(kClosingLine);
}

}  // namespace halcyone
