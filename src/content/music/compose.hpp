#pragma once
// The demo's two music modules, composed and synthesised by code: standard 4-channel "M.K."
// modules of exactly the sizes the data pack lays out.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace halcyone::content {

inline constexpr std::size_t kModule1Bytes = 267'992;  // 52 orders over 44 patterns
inline constexpr std::size_t kModule2Bytes = 173'535;  // 40 orders over 39 patterns, then 9 bytes

std::vector<std::uint8_t> compose_module_1();
std::vector<std::uint8_t> compose_module_2();

// Writes both modules as .mod files and their renders as .wav into `dir`.
void write_music_preview(const std::filesystem::path& dir);

}  // namespace halcyone::content
