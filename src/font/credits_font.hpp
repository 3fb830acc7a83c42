#pragma once
// The credits scroller's built-in 8 x 8 font for the codes 32 to 126, which the headless host's
// contact sheet labels its pictures with too. Kept as text so that it reads as a picture in the
// source: glyph c starts at byte (c - 32) * 64 and is 8 rows of 8 bytes, top row first. A space
// byte is background, any other byte (the font uses "X") a lit pixel. Only the codes 33 to 90
// have shapes; the space and the codes 91 to 126 are blank.
#include <array>
#include <cstdint>

namespace halcyone {

inline constexpr int kCreditsFontFirstCode = 32;
inline constexpr int kCreditsFontGlyphs = 95;
inline constexpr std::uint32_t kCreditsGlyphBytes = 64;
inline constexpr std::uint32_t kCreditsFontBytes = kCreditsFontGlyphs * kCreditsGlyphBytes;

extern const std::array<char, kCreditsFontBytes> kCreditsFont;

}  // namespace halcyone
