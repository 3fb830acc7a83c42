#pragma once
// Pictures of the pack's content for people to look at: every picture, texture, map and overlay
// as a PNG, shown as the display shows it (4:3), and a contact sheet of every animation.
#include <filesystem>

#include "content/pack.hpp"

namespace halcyone::content {

void write_previews(const PackContent& content, const std::filesystem::path& dir);

}  // namespace halcyone::content
