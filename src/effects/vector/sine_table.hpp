#pragma once
// The stored sine table of the vector effects and the tunnel: sin and cos of whole degrees,
// scaled by 1024 and truncated toward zero. It is data, not computed at run time, so every effect
// sees the same seven entries that are one short of the exact value (1023 at 90 degrees, 511 at
// 150 degrees and so on).
#include <array>
#include <cstdint>

namespace halcyone {

// Entry k (0..359) is sin(k degrees) * 1024, entry 360 + k is cos(k degrees) * 1024.
extern const std::array<std::int16_t, 720> kSineTable;

// Angles are whole degrees 0..359 that index the table directly.
inline std::int16_t table_sin(std::uint16_t angle) { return kSineTable[angle]; }
inline std::int16_t table_cos(std::uint16_t angle) { return kSineTable[360 + angle]; }

}  // namespace halcyone
