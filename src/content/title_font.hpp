#pragma once
// Capital letters drawn as strokes with round ends, for lettering set at any size. Letters are
// designed on a grid 6 units high; widths vary.
#include <string_view>
#include <vector>

namespace halcyone::content {

struct StrokePoint {
  double x, y;  // y grows downward, 0 at the cap line, 6 at the base line
};

struct StrokeGlyph {
  double width;
  std::vector<std::vector<StrokePoint>> strokes;  // polylines
};

inline constexpr double kGlyphHeight = 6.0;
inline constexpr double kLetterGap = 1.7;  // between neighbouring glyphs
inline constexpr double kSpaceWidth = 2.6;

// The glyph of a capital letter or one of " .,'-!"; other characters have none (nullptr).
const StrokeGlyph* stroke_glyph(char c);

// A line of text set from x = 0: each glyph with its place.
struct SetText {
  struct Placed {
    double x;
    const StrokeGlyph* glyph;
  };
  std::vector<Placed> glyphs;
  double width = 0;
};

SetText set_text(std::string_view text);

// Distance (in glyph units) from (x, y) to the nearest stroke of the set text.
double text_distance(const SetText& text, double x, double y);

}  // namespace halcyone::content
