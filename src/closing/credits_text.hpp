#pragma once
// The credits the closing scroller shows, and the line it can leave on the console afterwards.
//
// kCreditsText is a run of lines, each ended by the byte 1, and the byte 0 after the last. Lines
// hold the codes 32 to 90 only; a line that begins with the byte 2 is set flush left, every other
// line is centred.
#include <array>
#include <cstdint>
#include <string_view>

namespace halcyone {

inline constexpr std::uint8_t kCreditsTextEnd = 0;
inline constexpr std::uint8_t kCreditsLineEnd = 1;
inline constexpr std::uint8_t kCreditsFlushLeft = 2;
inline constexpr std::uint32_t kCreditsTextBytes = 7'469;

extern const std::array<std::uint8_t, kCreditsTextBytes> kCreditsText;

// 65 characters for the DOS string output, ended by its "$"; no line break.
inline constexpr std::string_view kClosingLine =
    "Thanks for watching HALCYONE - every byte of it was made by code.$";

}  // namespace halcyone
