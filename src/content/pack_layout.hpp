#pragma once
// The data pack byte for byte: module 1, the effects' shares in calling order, module 2. Each
// share is the run of reads its effect makes, in order. The program reads the pack strictly
// forward, so a byte out of place shifts everything behind it: the builder, the tests and the
// tools all take offsets and lengths from this one table.
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace halcyone::content {

// What a read holds, which tells a reader how to check it.
enum class PieceKind : std::uint8_t {
  module,        // a 4-channel "M.K." module
  palette,       // 768 bytes, 256 x (red, green, blue), 0..63 each
  header,        // width, height (16-bit little-endian) and one byte
  raw_picture,   // width x height palette indices, row-major
  rle_picture,   // one run-length picture of width x height
  rle_frames,    // `frames` run-length pictures of width x height, back to back
  light_path,    // entries of (x, y, z), signed 16-bit little-endian
  height_map,    // 256 rows x 128 columns of heights
  colour_map,    // 256 rows x 128 columns of palette indices
};

struct PackPiece {
  std::string_view name;
  PieceKind kind;
  std::size_t bytes;
  int width = 0;   // pictures, frames and headers
  int height = 0;
  int frames = 0;  // rle_frames; light paths: the entry count
};

inline constexpr std::size_t kMaxPieces = 6;

struct PackShare {
  int call;                // 0: module 1, 1..15: the effect's place in the sequence, 16: module 2
  std::string_view owner;  // the entry operation that reads it
  std::size_t piece_count;
  std::array<PackPiece, kMaxPieces> pieces;

  constexpr std::size_t bytes() const {
    std::size_t total = 0;
    for (std::size_t i = 0; i < piece_count; ++i) total += pieces[i].bytes;
    return total;
  }
};

inline constexpr std::size_t kPaletteBytes = 768;
// The last byte of a picture header: the effects skip it, but it belongs to the data.
inline constexpr std::uint8_t kPictureHeaderByte = 136;  // the 100 x 100 pictures
inline constexpr std::uint8_t kWordHeaderByte = 8;       // the word texture

inline constexpr std::array<PackShare, 17> kPackLayout{{
    {0, "module 1", 1, {{{"module 1", PieceKind::module, 267'992}}}},
    {1, "run_opening_animation", 6,
     {{{"opening palette", PieceKind::palette, kPaletteBytes},
       {"opening animation", PieceKind::rle_frames, 459'973, 160, 100, 40},
       {"opening reference palette", PieceKind::palette, kPaletteBytes},
       {"title overlay 0", PieceKind::rle_picture, 3'907, 320, 200},
       {"title overlay 1", PieceKind::rle_picture, 2'710, 320, 200},
       {"title overlay 2", PieceKind::rle_picture, 5'863, 320, 200}}}},
    {2, "run_lens_animation", 2,
     {{{"lens palette", PieceKind::palette, kPaletteBytes},
       {"lens animation", PieceKind::rle_frames, 469'505, 160, 100, 257}}}},
    {3, "run_spinning_tiles", 3,
     {{{"tile header", PieceKind::header, 5, 100, 100},
       {"tile palette", PieceKind::palette, kPaletteBytes},
       {"tile texture", PieceKind::raw_picture, 10'000, 100, 100}}}},
    {4, "run_sliding_cube", 3,
     {{{"cube picture header", PieceKind::header, 5, 100, 100},
       {"cube picture palette", PieceKind::palette, kPaletteBytes},
       {"cube picture", PieceKind::raw_picture, 10'000, 100, 100}}}},
    {5, "run_still_picture", 2,
     {{{"still palette", PieceKind::palette, kPaletteBytes},
       {"still picture", PieceKind::rle_picture, 43'348, 320, 200}}}},
    {6, "run_word_cards", 2,
     {{{"word texture header", PieceKind::header, 5, 65, 80},
       {"word texture", PieceKind::raw_picture, 5'200, 65, 80}}}},
    {7, "run_bordered_animation", 2,
     {{{"bordered palette", PieceKind::palette, kPaletteBytes},
       {"bordered animation", PieceKind::rle_frames, 155'376, 100, 100, 20}}}},
    {8, "run_lit_cube", 1, {{{"cube light path", PieceKind::light_path, 906, 0, 0, 151}}}},
    {9, "run_dot_landscape", 3,
     {{{"height map", PieceKind::height_map, 32'768, 128, 256},
       {"colour map", PieceKind::colour_map, 32'768, 128, 256},
       {"landscape palette", PieceKind::palette, kPaletteBytes}}}},
    {10, "run_spotlit_logo", 1, {{{"logo light path", PieceKind::light_path, 966, 0, 0, 161}}}},
    {11, "run_square_tunnel", 0, {}},
    {12, "run_square_tunnel", 0, {}},
    {13, "run_square_tunnel", 0, {}},
    {14, "run_closing_lens_animation", 2,
     {{{"closing palette", PieceKind::palette, kPaletteBytes},
       {"closing animation", PieceKind::rle_frames, 1'211'438, 160, 100, 100}}}},
    {15, "run_credits_scroller", 0, {}},
    {16, "module 2", 1, {{{"module 2", PieceKind::module, 173'535}}}},
}};

// Offset of a share (by its index in kPackLayout) from the start of the pack.
constexpr std::size_t share_offset(std::size_t index) {
  std::size_t offset = 0;
  for (std::size_t i = 0; i < index; ++i) offset += kPackLayout[i].bytes();
  return offset;
}

// Offset of one read inside the pack.
constexpr std::size_t piece_offset(std::size_t share, std::size_t piece) {
  std::size_t offset = share_offset(share);
  for (std::size_t i = 0; i < piece; ++i) offset += kPackLayout[share].pieces[i].bytes;
  return offset;
}

inline constexpr std::size_t kPackBytes = share_offset(kPackLayout.size());

static_assert(kPackBytes == 2'893'182);
static_assert(share_offset(1) == 267'992);                 // effect 1 follows module 1
static_assert(share_offset(15) - share_offset(1) == 2'451'655);  // effects 1 to 14 in all
static_assert(kPackLayout[1].bytes() == 473'989 && kPackLayout[2].bytes() == 470'273);
static_assert(kPackLayout[3].bytes() == 10'773 && kPackLayout[4].bytes() == 10'773);
static_assert(kPackLayout[5].bytes() == 44'116 && kPackLayout[6].bytes() == 5'205);
static_assert(kPackLayout[7].bytes() == 156'144 && kPackLayout[8].bytes() == 906);
static_assert(kPackLayout[9].bytes() == 66'304 && kPackLayout[10].bytes() == 966);
static_assert(kPackLayout[14].bytes() == 1'212'206);

// A piece looked up by its name (a name missing from the table is an error).
struct PieceRef {
  std::size_t share;
  std::size_t piece;
};

constexpr PieceRef find_piece(std::string_view name) {
  for (std::size_t s = 0; s < kPackLayout.size(); ++s) {
    for (std::size_t p = 0; p < kPackLayout[s].piece_count; ++p) {
      if (kPackLayout[s].pieces[p].name == name) return {s, p};
    }
  }
  throw std::out_of_range("no such piece in the pack layout");
}

constexpr const PackPiece& piece(std::string_view name) {
  const PieceRef ref = find_piece(name);
  return kPackLayout[ref.share].pieces[ref.piece];
}

}  // namespace halcyone::content
