#pragma once
// Pictures of the pack's content for people to look at: every picture, texture, map and overlay
// as a PNG, shown as the display shows it (4:3), and a contact sheet of every animation.
#include <filesystem>

#include "content/opening_animation.hpp"
#include "content/pack.hpp"

namespace halcyone::content {

void write_previews(const PackContent& content, const std::filesystem::path& dir);
// The desktop's icon: the demo's first title picture in a square of `size` pixels.
void write_icon(const OpeningAnimation& opening, const std::filesystem::path& path, int size);

}  // namespace halcyone::content
