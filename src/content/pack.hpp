#pragma once
// The data pack: every asset generated, then laid out byte for byte as pack_layout.hpp says.
#include <cstdint>
#include <string_view>
#include <vector>

#include "content/animation.hpp"
#include "content/landscape_maps.hpp"
#include "content/light_paths.hpp"
#include "content/opening_animation.hpp"
#include "content/still_picture.hpp"
#include "content/tile_texture.hpp"

namespace halcyone::content {

struct PackContent {
  std::vector<std::uint8_t> module_1;
  OpeningAnimation opening;
  Animation lens;
  PalettedPicture tiles;
  PalettedPicture cube_picture;
  StillPicture still;
  std::vector<std::uint8_t> words;
  Animation bordered;
  std::vector<LightPoint> cube_light;
  LandscapeMaps landscape;
  std::vector<LightPoint> logo_light;
  Animation closing;
  std::vector<std::uint8_t> module_2;
};

// Every asset, the generators running side by side (each is deterministic on its own).
PackContent make_pack_content();

// The bytes of one read of the layout, by its name. Throws ContentError when the asset does not
// have the layout's length.
std::vector<std::uint8_t> piece_bytes(const PackContent& content, std::string_view name);

// The whole pack, kPackBytes long.
std::vector<std::uint8_t> write_pack(const PackContent& content);

}  // namespace halcyone::content
