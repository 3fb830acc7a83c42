#include "content/word_texture.hpp"

#include <string>

#include "content/content_error.hpp"

namespace halcyone::content {
namespace {

constexpr int kGlyphRows = 9;

struct Glyph {
  char c;
  const char* rows[kGlyphRows];
};

// Bold capitals over the card's nine inner rows: strokes two texels thick, so that a letter
// still reads when the turning card squeezes its rows or the walk skips a texel. '#' is cut out.
constexpr Glyph kFont[] = {
    {'A', {".####.", "######", "##..##", "##..##", "######", "##..##", "##..##", "##..##", "##..##"}},
    {'C', {".#####", "######", "##....", "##....", "##....", "##....", "##....", "######", ".#####"}},
    {'D', {"####.", "#####", "##.##", "##.##", "##.##", "##.##", "##.##", "#####", "####."}},
    {'E', {"#####", "#####", "##...", "##...", "####.", "##...", "##...", "#####", "#####"}},
    {'F', {"#####", "#####", "##...", "##...", "####.", "##...", "##...", "##...", "##..."}},
    {'H', {"##..##", "##..##", "##..##", "##..##", "######", "##..##", "##..##", "##..##", "##..##"}},
    {'I', {"##", "##", "##", "##", "##", "##", "##", "##", "##"}},
    {'L', {"##...", "##...", "##...", "##...", "##...", "##...", "##...", "#####", "#####"}},
    {'N', {"##..##", "###.##", "###.##", "###.##", "######", "##.###", "##.###", "##.###", "##..##"}},
    {'O', {".####.", "######", "##..##", "##..##", "##..##", "##..##", "##..##", "######", ".####."}},
    {'P', {"#####.", "######", "##..##", "##..##", "######", "##....", "##....", "##....", "##...."}},
    {'S', {".####", "#####", "##...", "####.", ".####", "...##", "...##", "#####", "####."}},
    {'T', {"######", "######", "..##..", "..##..", "..##..", "..##..", "..##..", "..##..", "..##.."}},
    {'W', {"##...##", "##...##", "##...##", "##.#.##", "##.#.##", "##.#.##", "#######", "###.###", "##...##"}},
    {'Y', {"##..##", "##..##", "##..##", "######", ".####.", "..##..", "..##..", "..##..", "..##.."}},
};

const Glyph& glyph(char c) {
  for (const Glyph& g : kFont) {
    if (g.c == c) return g;
  }
  throw ContentError(std::string("no glyph for ") + c);
}

int glyph_width(char c) { return static_cast<int>(std::string_view(glyph(c).rows[0]).size()); }

// Letters one texel apart, two where the card has room to spare.
int word_width(std::string_view word, int gap) {
  int w = -gap;
  for (char c : word) w += glyph_width(c) + gap;
  return w;
}

// Colours of the built-in palette. The plate takes the brightest, so the card reads from afar;
// the letters are cut out in black, where the stars show through; a rim of the warm violet
// holds the plate's edge against the dark sky.
constexpr std::uint8_t kCutOut = 0;
constexpr std::uint8_t kPlate = 3;  // (22, 0, 44)
constexpr std::uint8_t kRim = 6;    // (29, 0, 30)

}  // namespace

std::vector<std::uint8_t> make_word_texture() {
  std::vector<std::uint8_t> t(static_cast<std::size_t>(kWordTextureWidth) * kWordTextureHeight, 0);
  auto at = [&](int x, int y) -> std::uint8_t& {
    return t[static_cast<std::size_t>(y) * kWordTextureWidth + x];
  };
  for (std::size_t k = 0; k < kWords.size(); ++k) {
    const int top = static_cast<int>(k) * kWordRows;
    const int width = kWordWidths[k];
    for (int y = top; y < top + kWordRows; ++y) {
      for (int x = 0; x < width; ++x) {
        const bool edge = y == top || y == top + kWordRows - 1 || x == 0 || x == width - 1;
        at(x, y) = edge ? kRim : kPlate;
      }
    }
    const int inner = width - 2;
    int gap = 2;
    while (gap > 1 && word_width(kWords[k], gap) + 2 > inner) --gap;
    const int ww = word_width(kWords[k], gap);
    if (ww > inner) throw ContentError("word too wide for its card");
    int x0 = 1 + (inner - ww + 1) / 2;
    for (char c : kWords[k]) {
      const Glyph& g = glyph(c);
      const int gw = glyph_width(c);
      for (int row = 0; row < kGlyphRows; ++row) {
        for (int col = 0; col < gw; ++col) {
          if (g.rows[row][col] == '#') at(x0 + col, top + 1 + row) = kCutOut;
        }
      }
      x0 += gw + gap;
    }
  }
  return t;
}

}  // namespace halcyone::content
