/*
 * Turns a drawing made of text into the credits font while the program is being built, so that
 * nothing is parsed at run time. build_font() walks the sheet line by line, skips the rows of
 * names and copies each pixel character to the byte that its place in the sheet gives it. Which
 * code a glyph belongs to follows from the order of the cells alone, so a missing cell would shift
 * the glyphs after it. The result fills the one table that the header declares.
 */
#include "font/credits_font.hpp"

#include <cstddef>
#include <string_view>

namespace halcyone {

namespace {

// The glyph sheet, codes 33 to 90 in bands of eight: a band is the row of names above it and
// eight lines of cells, each cell eight pixels between bars.
constexpr std::string_view kGlyphSheet = R"sheet(
    !        "        #        $        %        &        '        (
|   XX   | XX XX  | XX XX  |   XX   |XX   XX | XXX    |   XX   |    XX  |
|   XX   | XX XX  | XX XX  | XXXXXX |XX  XX  |XX XX   |   XX   |   XX   |
|   XX   | X  X   |XXXXXXX |XX XX   |   XX   | XXX    |  XX    |  XX    |
|   XX   |        | XX XX  |  XXXX  |  XX    | XXX XX |        |  XX    |
|   XX   |        |XXXXXXX |   XX XX| XX     |XX XXX  |        |  XX    |
|        |        | XX XX  |XXXXXX  |XX  XX  |XX  XX  |        |   XX   |
|   XX   |        | XX XX  |   XX   |X   XX  | XXX XX |        |    XX  |
|        |        |        |        |        |        |        |        |
    )        *        +        ,        -        .        /        0
| XX     |        |        |        |        |        |     XX | XXXXX  |
|  XX    | XX XX  |   XX   |        |        |        |    XX  |XX  XXX |
|   XX   |  XXX   |   XX   |        |        |        |   XX   |XX XXXX |
|   XX   |XXXXXXX | XXXXXX |        | XXXXXX |        |  XX    |XXXX XX |
|   XX   |  XXX   |   XX   |        |        |        | XX     |XXX  XX |
|  XX    | XX XX  |   XX   |   XX   |        |   XX   |XX      |XX   XX |
| XX     |        |        |   XX   |        |   XX   |X       | XXXXX  |
|        |        |        |  XX    |        |        |        |        |
    1        2        3        4        5        6        7        8
|   XX   | XXXXX  | XXXXX  |    XXX |XXXXXXX |  XXXX  |XXXXXXX | XXXXX  |
|  XXX   |XX   XX |XX   XX |   XXXX |XX      | XX     |     XX |XX   XX |
| XXXX   |     XX |     XX |  XX XX |XXXXXX  |XX      |    XX  |XX   XX |
|   XX   |   XXX  |  XXXX  | XX  XX |     XX |XXXXXX  |   XX   | XXXXX  |
|   XX   | XXX    |     XX |XXXXXXX |     XX |XX   XX |  XX    |XX   XX |
|   XX   |XX      |XX   XX |     XX |XX   XX |XX   XX |  XX    |XX   XX |
| XXXXXX |XXXXXXX | XXXXX  |     XX | XXXXX  | XXXXX  |  XX    | XXXXX  |
|        |        |        |        |        |        |        |        |
    9        :        ;        <        =        >        ?        @
| XXXXX  |        |        |    XX  |        | XX     | XXXXX  | XXXXX  |
|XX   XX |   XX   |   XX   |   XX   |        |  XX    |XX   XX |XX   XX |
|XX   XX |   XX   |   XX   |  XX    | XXXXXX |   XX   |     XX |XX XXXX |
| XXXXXX |        |        | XX     |        |    XX  |   XXX  |XX XXXX |
|     XX |   XX   |   XX   |  XX    | XXXXXX |   XX   |   XX   |XX XXX  |
|    XX  |   XX   |   XX   |   XX   |        |  XX    |        |XX      |
| XXXX   |        |  XX    |    XX  |        | XX     |   XX   | XXXXX  |
|        |        |        |        |        |        |        |        |
    A        B        C        D        E        F        G        H
|  XXX   |XXXXXX  | XXXXX  |XXXXX   |XXXXXXX |XXXXXXX | XXXXX  |XX   XX |
| XX XX  |XX   XX |XX   XX |XX  XX  |XX      |XX      |XX   XX |XX   XX |
|XX   XX |XX   XX |XX      |XX   XX |XX      |XX      |XX      |XX   XX |
|XX   XX |XXXXXX  |XX      |XX   XX |XXXXX   |XXXXX   |XX XXXX |XXXXXXX |
|XXXXXXX |XX   XX |XX      |XX   XX |XX      |XX      |XX   XX |XX   XX |
|XX   XX |XX   XX |XX   XX |XX  XX  |XX      |XX      |XX   XX |XX   XX |
|XX   XX |XXXXXX  | XXXXX  |XXXXX   |XXXXXXX |XX      | XXXXXX |XX   XX |
|        |        |        |        |        |        |        |        |
    I        J        K        L        M        N        O        P
| XXXXXX |   XXXX |XX   XX |XX      |XX   XX |XX   XX | XXXXX  |XXXXXX  |
|   XX   |     XX |XX  XX  |XX      |XXX XXX |XXX  XX |XX   XX |XX   XX |
|   XX   |     XX |XX XX   |XX      |XXXXXXX |XXXX XX |XX   XX |XX   XX |
|   XX   |     XX |XXXX    |XX      |XX X XX |XX XXXX |XX   XX |XXXXXX  |
|   XX   |XX   XX |XX XX   |XX      |XX   XX |XX  XXX |XX   XX |XX      |
|   XX   |XX   XX |XX  XX  |XX      |XX   XX |XX   XX |XX   XX |XX      |
| XXXXXX | XXXXX  |XX   XX |XXXXXXX |XX   XX |XX   XX | XXXXX  |XX      |
|        |        |        |        |        |        |        |        |
    Q        R        S        T        U        V        W        X
| XXXXX  |XXXXXX  | XXXXX  |XXXXXXX |XX   XX |XX   XX |XX   XX |XX   XX |
|XX   XX |XX   XX |XX   XX |  XX    |XX   XX |XX   XX |XX   XX |XX   XX |
|XX   XX |XX   XX |XX      |  XX    |XX   XX |XX   XX |XX   XX | XX XX  |
|XX   XX |XXXXXX  | XXXXX  |  XX    |XX   XX |XX   XX |XX X XX |  XXX   |
|XX X XX |XX XX   |     XX |  XX    |XX   XX | XX XX  |XXXXXXX | XX XX  |
|XX  XX  |XX  XX  |XX   XX |  XX    |XX   XX |  XXX   |XXX XXX |XX   XX |
| XXX XX |XX   XX | XXXXX  |  XX    | XXXXX  |   X    |XX   XX |XX   XX |
|        |        |        |        |        |        |        |        |
    Y        Z
|XX   XX |XXXXXXX |
|XX   XX |     XX |
| XX XX  |    XX  |
|  XXX   |   XX   |
|  XXX   |  XX    |
|  XXX   | XX     |
|  XXX   |XXXXXXX |
|        |        |
)sheet";

// The first cell of the sheet has this code; the space before it is left to the blank fill in
// build_font().
constexpr int kFirstDrawnCode = 33;
// Checked against the number of cells read, so it has to change together with the sheet.
constexpr int kLastDrawnCode = 90;
// Both the width and the height of a glyph; its square has to equal kCreditsGlyphBytes, or glyphs
// would overlap or leave gaps.
constexpr std::size_t kCell = 8;

// Any flaw in the sheet stops the build: a throw cannot be evaluated at compile time.
consteval std::array<char, kCreditsFontBytes> build_font() {
  std::array<char, kCreditsFontBytes> font{};
  // The braces above leave zero bytes, and a zero byte counts as a lit pixel. Without this fill
  // the space and the codes after 90 would show as solid blocks.
  for (char& c : font) c = ' ';
  // A glyph index, not a character code: the first band starts at 33 - 32 = 1.
  std::size_t band_first = kFirstDrawnCode - kCreditsFontFirstCode;
  std::size_t band_cells = 0;
  std::size_t row = 0;
  std::size_t pos = 0;
  while (pos < kGlyphSheet.size()) {
    std::size_t end = kGlyphSheet.find('\n', pos);
    // A last line without a newline is still read; pos then passes the end and the loop stops.
    if (end == std::string_view::npos) end = kGlyphSheet.size();
    const std::string_view line = kGlyphSheet.substr(pos, end - pos);
    pos = end + 1;
    // This also drops the empty line after the opening delimiter. The names are not read, so
    // changing one leaves the font as it is.
    if (line.empty() || line[0] != '|') continue;  // a row of names
    // One opening bar, then nine characters a cell: 8 cells make 73 characters, the 2 cells of the
    // last band 19.
    const std::size_t cells = (line.size() - 1) / (kCell + 1);
    // A lone bar has just the length of a line with zero cells, so the length test alone would let
    // it through.
    if (cells == 0 || line.size() != cells * (kCell + 1) + 1) {
      throw "a sheet line is not whole cells";
    }
    if (row == 0) band_cells = cells;
    if (cells != band_cells) throw "the lines of a band differ in length";
    for (std::size_t k = 0; k < cells; ++k) {
      const std::size_t at = 1 + k * (kCell + 1);
      // The length test above keeps this index inside the line.
      if (line[at + kCell] != '|') throw "a cell is not closed by a bar";
      for (std::size_t col = 0; col < kCell; ++col) {
        const char p = line[at + col];
        if (p != ' ' && p != 'X') throw "a pixel is neither space nor X";
        // For A, code 65, band_first is 33 and k is 0. Its pixel in row 1, column 2 goes to 33 *
        // 64 + 1 * 8 + 2 = 2122.
        font[(band_first + k) * kCreditsGlyphBytes + row * kCell + col] = p;
      }
    }
    // The band is complete after its eighth line. Moving on by the cells it really had lets the
    // last band be shorter than the others.
    if (++row == kCell) {
      row = 0;
      band_first += band_cells;
    }
  }
  // A row other than 0 means that the last band lacks lines. Seven bands of 8 and one of 2 are 58
  // glyphs, which take band_first from 1 to 59, the index just after Z.
  if (row != 0 || band_first != kLastDrawnCode + 1 - kCreditsFontFirstCode) {
    throw "the sheet must hold exactly the glyphs 33 to 90";
  }
  return font;
}

}  // namespace

// The extern declaration in the header gives this constant external linkage. Without that include
// it would be private to this source, and its users would not link.
constexpr std::array<char, kCreditsFontBytes> kCreditsFont = build_font();

}  // namespace halcyone
