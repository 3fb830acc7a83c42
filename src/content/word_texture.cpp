#include "content/word_texture.hpp"

#include <string>

#include "content/content_error.hpp"

namespace halcyone::content {
namespace {

struct Glyph {
  char c;
  const char* rows[7];
};

// 5 x 7 blocks (I is 3 wide); '#' is lit.
constexpr Glyph kFont[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {"###", ".#.", ".#.", ".#.", ".#.", ".#.", "###"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'N', {"#...#", "##..#", "#.#.#", "#.#.#", "#.#.#", "#..##", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
};

const Glyph& glyph(char c) {
  for (const Glyph& g : kFont) {
    if (g.c == c) return g;
  }
  throw ContentError(std::string("no glyph for ") + c);
}

int glyph_width(char c) { return static_cast<int>(std::string_view(glyph(c).rows[0]).size()); }

int word_width(std::string_view word) {
  int w = -1;
  for (char c : word) w += glyph_width(c) + 1;
  return w;
}

// Colours of the built-in palette. The card is a plate of the darkest colour (not black, which
// the stars would show through), edged in a dim violet; the letters take the two brightest, a
// violet cap over a magenta body.
constexpr std::uint8_t kGround = 7;  // (8, 0, 0)
constexpr std::uint8_t kFrame = 2;   // (12, 0, 25)
constexpr std::uint8_t kLetterTop = 3;  // (22, 0, 44)
constexpr std::uint8_t kLetter = 6;     // (29, 0, 30)

}  // namespace

std::vector<std::uint8_t> make_word_texture() {
  std::vector<std::uint8_t> t(static_cast<std::size_t>(kWordTextureWidth) * kWordTextureHeight, 0);
  auto at = [&](int x, int y) -> std::uint8_t& {
    return t[static_cast<std::size_t>(y) * kWordTextureWidth + x];
  };
  for (std::size_t k = 0; k < kWords.size(); ++k) {
    const int top = static_cast<int>(k) * kWordRows;
    const int width = kWordWidths[k];
    for (int x = 0; x < width; ++x) {
      at(x, top) = kFrame;
      at(x, top + kWordRows - 1) = kFrame;
    }
    for (int y = top; y < top + kWordRows; ++y) {
      at(0, y) = kFrame;
      at(width - 1, y) = kFrame;
      for (int x = 1; x < width - 1; ++x) {
        if (y != top && y != top + kWordRows - 1) at(x, y) = kGround;
      }
    }
    const int inner = width - 2;
    const int ww = word_width(kWords[k]);
    if (ww > inner) throw ContentError("word too wide for its card");
    int x0 = 1 + (inner - ww) / 2;
    for (char c : kWords[k]) {
      const Glyph& g = glyph(c);
      const int gw = glyph_width(c);
      for (int row = 0; row < 7; ++row) {
        for (int col = 0; col < gw; ++col) {
          if (g.rows[row][col] != '#') continue;
          const int x = x0 + col;
          const int y = top + 2 + row;
          at(x, y) = row < 2 ? kLetterTop : kLetter;
        }
      }
      x0 += gw + 1;
    }
  }
  return t;
}

}  // namespace halcyone::content
