/*
 * Generates the content of the pack and joins it into one byte sequence. make_pack_content runs
 * the larger generators in parallel and gathers their results in a PackContent. write_pack then
 * walks kPackLayout and asks piece_bytes for each named piece, which picks the matching field and
 * checks its size. The pieces follow one another without padding or markers, so the layout's order
 * and sizes alone fix where each one lies.
 */
#include "content/pack.hpp"

#include <future>
#include <string>

#include "content/bordered_animation.hpp"
#include "content/closing_animation.hpp"
#include "content/content_error.hpp"
#include "content/cube_picture.hpp"
#include "content/lens_animation.hpp"
#include "content/music/compose.hpp"
#include "content/pack_layout.hpp"
#include "content/word_texture.hpp"

namespace halcyone::content {
namespace {

std::vector<std::uint8_t> palette_bytes(const Palette& p) { return {p.begin(), p.end()}; }

std::vector<std::uint8_t> header(int width, int height, std::uint8_t last) {
  // Width and height are 16-bit with the low byte first, so a width of 320 becomes 0x40, 0x01; the
  // header is five bytes long.
  return {static_cast<std::uint8_t>(width & 0xFF), static_cast<std::uint8_t>(width >> 8),
          static_cast<std::uint8_t>(height & 0xFF), static_cast<std::uint8_t>(height >> 8), last};
}

template <class T>
auto start(T (*make)()) {
  // The explicit async policy starts the work at once on another thread; the default could put it
  // off until get().
  return std::async(std::launch::async, make);
}

}  // namespace

PackContent make_pack_content() {
  // These makers run at the same time as one another and as the calls below, so they must not
  // change shared data without synchronising.
  auto module_1 = start(&compose_module_1);
  auto module_2 = start(&compose_module_2);
  auto opening = start(&make_opening_animation);
  auto lens = start(&make_lens_animation);
  auto tiles = start(&make_tile_texture);
  auto cube_picture = start(&make_cube_picture);
  auto still = start(&make_still_picture);
  auto bordered = start(&make_bordered_animation);
  auto landscape = start(&make_landscape_maps);
  auto closing = start(&make_closing_animation);
  PackContent c;
  c.words = make_word_texture();
  c.cube_light = make_cube_light_path();
  c.logo_light = make_logo_light_path();
  // get() waits for its task and rethrows its exception. If one throws, the remaining futures
  // still wait for their tasks as they are destroyed, so the error emerges only after those end.
  c.module_1 = module_1.get();
  c.module_2 = module_2.get();
  c.opening = opening.get();
  c.lens = lens.get();
  c.tiles = tiles.get();
  c.cube_picture = cube_picture.get();
  c.still = still.get();
  c.bordered = bordered.get();
  c.landscape = landscape.get();
  c.closing = closing.get();
  return c;
}

std::vector<std::uint8_t> piece_bytes(const PackContent& c, std::string_view name) {
  const PackPiece& p = piece(name);
  std::vector<std::uint8_t> b;
  // The names must match the layout's spelling exactly. A name with no branch leaves b empty and
  // so fails the size check, unless its layout size is zero.
  if (name == "module 1") b = c.module_1;
  else if (name == "opening palette") b = palette_bytes(c.opening.palette);
  else if (name == "opening animation") b = c.opening.code;
  else if (name == "opening reference palette") b = palette_bytes(c.opening.reference);
  else if (name == "title overlay 0") b = c.opening.overlay_code[0];
  else if (name == "title overlay 1") b = c.opening.overlay_code[1];
  else if (name == "title overlay 2") b = c.opening.overlay_code[2];
  else if (name == "lens palette") b = palette_bytes(c.lens.palette);
  else if (name == "lens animation") b = c.lens.code;
  else if (name == "tile header") b = header(p.width, p.height, kPictureHeaderByte);
  else if (name == "tile palette") b = palette_bytes(c.tiles.palette);
  else if (name == "tile texture") b = c.tiles.picture.pixels;
  else if (name == "cube picture header") b = header(p.width, p.height, kPictureHeaderByte);
  else if (name == "cube picture palette") b = palette_bytes(c.cube_picture.palette);
  else if (name == "cube picture") b = c.cube_picture.picture.pixels;
  else if (name == "still palette") b = palette_bytes(c.still.picture.palette);
  else if (name == "still picture") b = c.still.code;
  else if (name == "word texture header") b = header(p.width, p.height, kWordHeaderByte);
  else if (name == "word texture") b = c.words;
  else if (name == "bordered palette") b = palette_bytes(c.bordered.palette);
  else if (name == "bordered animation") b = c.bordered.code;
  else if (name == "cube light path") b = serialise(c.cube_light);
  else if (name == "height map") b = c.landscape.heights;
  else if (name == "colour map") b = c.landscape.colours;
  else if (name == "landscape palette") b = palette_bytes(c.landscape.palette);
  else if (name == "logo light path") b = serialise(c.logo_light);
  else if (name == "closing palette") b = palette_bytes(c.closing.palette);
  else if (name == "closing animation") b = c.closing.code;
  else if (name == "module 2") b = c.module_2;
  // A piece of the wrong length would shift every piece after it, so a mismatch stops the build of
  // the pack here.
  if (b.size() != p.bytes) {
    throw ContentError(std::string(name) + " is " + std::to_string(b.size()) + " bytes, the layout has " +
                       std::to_string(p.bytes));
  }
  return b;
}

std::vector<std::uint8_t> write_pack(const PackContent& content) {
  std::vector<std::uint8_t> pack;
  pack.reserve(kPackBytes);
  for (const PackShare& share : kPackLayout) {
    for (std::size_t i = 0; i < share.piece_count; ++i) {
      // Bytes are fetched by name in layout order, so a new piece needs both a layout entry and a
      // branch in piece_bytes.
      const auto b = piece_bytes(content, share.pieces[i].name);
      pack.insert(pack.end(), b.begin(), b.end());
    }
  }
  return pack;
}

}  // namespace halcyone::content
