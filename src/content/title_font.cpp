/*
 * Holds a capital-letter font as centre lines, sets text with it and measures how far a point lies
 * from the strokes. Curves become short straight pieces when the font is built, so text_distance
 * needs only segment_distance. set_text places pointers to glyphs from the one shared font, and
 * text_distance reads them back with each glyph's offset. The first include must stay first, so
 * that the floating-point setting covers all the code below.
 */
#include "content/strict_float.hpp"

#include "content/title_font.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "content/content_math.hpp"

namespace halcyone::content {
namespace {

using Line = std::vector<StrokePoint>;

// An elliptical arc about (cx, cy) from angle a0 to a1 in degrees, counterclockwise as seen
// (0 = right, 90 = up).
Line arc(double cx, double cy, double rx, double ry, double a0, double a1) {
  // One piece per 10 degrees, at least four. When a1 is below a0 the arc runs clockwise: 90 to -90
  // gives 19 points from the top over the right side to the bottom. The sine is subtracted because
  // y grows downward.
  Line l;
  const int steps = std::max(4, static_cast<int>(std::fabs(a1 - a0) / 10.0));
  for (int i = 0; i <= steps; ++i) {
    const double a = (a0 + (a1 - a0) * i / steps) * kPi / 180.0;
    l.push_back({cx + rx * cosine(a), cy - ry * sine(a)});
  }
  return l;
}

// A stroke is one connected line, so any gap between the end of a and the start of b is bridged by
// a straight piece.
Line join(Line a, const Line& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each entry is a width and its strokes. Capitals run from y = 0 at the top to 6 at the baseline;
// the tails of Q and the comma go below it. The width leaves out the pen's thickness, hence 0 for
// a plain upright.
std::map<char, StrokeGlyph> build_font() {
  std::map<char, StrokeGlyph> f;
  f['A'] = {4.4, {{{0, 6}, {2.2, 0}, {4.4, 6}}, {{0.8, 4.0}, {3.6, 4.0}}}};
  f['B'] = {3.9, {join(join({{0, 3}, {0, 0}, {2.4, 0}}, arc(2.4, 1.5, 1.4, 1.5, 90, -90)), {{0, 3}}),
                  join(join({{0, 3}, {2.5, 3}}, arc(2.5, 4.5, 1.5, 1.5, 90, -90)), {{0, 6}, {0, 3}})}};
  f['C'] = {4.0, {arc(2.3, 3, 2.3, 3, 50, 310)}};
  f['D'] = {4.1, {join(join({{0, 6}, {0, 0}, {1.2, 0}}, arc(1.2, 3, 2.9, 3, 90, -90)), {{0, 6}})}};
  f['E'] = {3.6, {{{3.6, 0}, {0, 0}, {0, 6}, {3.6, 6}}, {{0, 3}, {3.0, 3}}}};
  f['F'] = {3.5, {{{3.5, 0}, {0, 0}, {0, 6}}, {{0, 3}, {2.9, 3}}}};
  f['G'] = {4.3, {join(arc(2.3, 3, 2.3, 3, 50, 330), {{4.3, 3.3}, {2.6, 3.3}})}};
  f['H'] = {4.0, {{{0, 0}, {0, 6}}, {{4, 0}, {4, 6}}, {{0, 3}, {4, 3}}}};
  f['I'] = {0.0, {{{0, 0}, {0, 6}}}};
  f['J'] = {3.4, {join({{3.4, 0}, {3.4, 4.3}}, arc(1.7, 4.3, 1.7, 1.7, 0, -180))}};
  f['K'] = {4.0, {{{0, 0}, {0, 6}}, {{4, 0}, {0, 3.6}}, {{1.4, 2.5}, {4, 6}}}};
  f['L'] = {3.4, {{{0, 0}, {0, 6}, {3.4, 6}}}};
  f['M'] = {5.0, {{{0, 6}, {0, 0}, {2.5, 4.2}, {5, 0}, {5, 6}}}};
  f['N'] = {4.0, {{{0, 6}, {0, 0}, {4, 6}, {4, 0}}}};
  f['O'] = {4.6, {arc(2.3, 3, 2.3, 3, 0, 360)}};
  f['P'] = {3.9, {join(join({{0, 6}, {0, 0}, {2.2, 0}}, arc(2.2, 1.65, 1.7, 1.65, 90, -90)), {{0, 3.3}})}};
  f['Q'] = {4.6, {arc(2.3, 3, 2.3, 3, 0, 360), {{2.8, 4.4}, {4.6, 6.4}}}};
  f['R'] = {4.0, {join(join({{0, 6}, {0, 0}, {2.2, 0}}, arc(2.2, 1.65, 1.7, 1.65, 90, -90)), {{0, 3.3}}),
                  {{2.0, 3.3}, {4.0, 6}}}};
  f['S'] = {3.9, {join(arc(1.95, 1.5, 1.85, 1.5, 30, 270), arc(1.95, 4.5, 1.95, 1.5, 90, -150))}};
  f['T'] = {4.2, {{{0, 0}, {4.2, 0}}, {{2.1, 0}, {2.1, 6}}}};
  f['U'] = {4.0, {join(join({{0, 0}, {0, 4}}, arc(2, 4, 2, 2, 180, 360)), {{4, 0}})}};
  f['V'] = {4.4, {{{0, 0}, {2.2, 6}, {4.4, 0}}}};
  f['W'] = {5.6, {{{0, 0}, {1.4, 6}, {2.8, 1.6}, {4.2, 6}, {5.6, 0}}}};
  f['X'] = {4.2, {{{0, 0}, {4.2, 6}}, {{4.2, 0}, {0, 6}}}};
  f['Y'] = {4.4, {{{0, 0}, {2.2, 3.1}, {4.4, 0}}, {{2.2, 3.1}, {2.2, 6}}}};
  f['Z'] = {4.0, {{{0, 0}, {4, 0}, {0, 6}, {4, 6}}}};
  // A dot is the same point twice, because text_distance walks pairs of points and would find
  // nothing in a single one.
  f['.'] = {0.0, {{{0, 6}, {0, 6}}}};
  f[','] = {0.4, {{{0.4, 5.8}, {0, 7}}}};
  f['\''] = {0.0, {{{0, 0}, {0, 1.4}}}};
  f['-'] = {2.4, {{{0, 3.3}, {2.4, 3.3}}}};
  f['!'] = {0.0, {{{0, 0}, {0, 4.2}}, {{0, 6}, {0, 6}}}};
  return f;
}

const std::map<char, StrokeGlyph>& font() {
  // Built on first use and never changed, so pointers to its glyphs stay valid while the program
  // runs.
  static const std::map<char, StrokeGlyph> f = build_font();
  return f;
}

double segment_distance(double px, double py, StrokePoint a, StrokePoint b) {
  const double ax = a.x;
  const double ay = a.y;
  const double bx = b.x - ax;
  const double by = b.y - ay;
  const double qx = px - ax;
  const double qy = py - ay;
  const double len2 = bx * bx + by * by;
  // Clamped so that points past an end measure to that end. A segment of no length, as in a dot,
  // would divide by zero, so it uses t = 0.
  const double t = len2 == 0 ? 0.0 : clamp01((qx * bx + qy * by) / len2);
  const double dx = qx - t * bx;
  const double dy = qy - t * by;
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

const StrokeGlyph* stroke_glyph(char c) {
  const auto it = font().find(c);
  return it == font().end() ? nullptr : &it->second;
}

SetText set_text(std::string_view text) {
  SetText t;
  double at = 0;
  for (char c : text) {
    const StrokeGlyph* g = stroke_glyph(c);
    if (g) t.glyphs.push_back({at, g});
    // Characters without a glyph, lower-case letters among them, advance like a space and place
    // nothing.
    at += (g ? g->width : kSpaceWidth) + kLetterGap;
  }
  // Takes off the gap after the last character; empty text has none to take off.
  t.width = text.empty() ? 0.0 : at - kLetterGap;
  return t;
}

double text_distance(const SetText& text, double x, double y) {
  double best = 1e9;
  for (const SetText::Placed& p : text.glyphs) {
    // Skips glyphs more than 3 units away sideways. Larger distances may therefore come out too
    // large, up to 1e9 when no glyph is near, so use the result only close to the strokes.
    if (x < p.x - 3.0 || x > p.x + p.glyph->width + 3.0) continue;
    for (const auto& stroke : p.glyph->strokes) {
      for (std::size_t i = 0; i + 1 < stroke.size(); ++i) {
        const StrokePoint a{stroke[i].x + p.x, stroke[i].y};
        const StrokePoint b{stroke[i + 1].x + p.x, stroke[i + 1].y};
        best = std::min(best, segment_distance(x, y, a, b));
      }
    }
  }
  return best;
}

}  // namespace halcyone::content
