#pragma once
// The word cards' texture: seven words cut out of bright rimmed plates, 65 x 80 texels
// in the colours 0..7 of the effect's built-in palette (0 black).
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace halcyone::content {

inline constexpr int kWordTextureWidth = 65;
inline constexpr int kWordTextureHeight = 80;
inline constexpr int kWordRows = 11;
inline constexpr std::array<int, 7> kWordWidths{31, 50, 31, 23, 31, 35, 63};
// Shown in the order 0, 2, 1, 3, 4, 5, 6, they read as one line.
inline constexpr std::array<std::string_view, 7> kWords{"SEAS", "SILENT", "FALL", "AND",
                                                        "WINDS", "SLEEP", "HALCYONE"};

std::vector<std::uint8_t> make_word_texture();

// The effect's own palette entries 0..7 (for previews).
inline constexpr std::array<std::array<std::uint8_t, 3>, 8> kWordColours{{
    {0, 0, 0}, {19, 0, 32}, {12, 0, 25}, {22, 0, 44}, {18, 0, 19}, {23, 0, 24}, {29, 0, 30}, {8, 0, 0}}};

}  // namespace halcyone::content
