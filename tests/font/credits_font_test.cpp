/*
 * Checks the credits font's glyph table, in which a space is an empty pixel and an X a set one.
 */
#include "font/credits_font.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace halcyone {
namespace {

TEST(CreditsFont, HoldsTextGlyphsWithShapesOnlyFor33To90) {
  std::set<std::string> shapes;
  for (int code = 32; code <= 126; ++code) {
    const std::string glyph(kCreditsFont.data() + (code - 32) * kCreditsGlyphBytes,
                            kCreditsGlyphBytes);
    EXPECT_EQ(glyph.find_first_not_of(" X"), std::string::npos) << "code " << code;
    const bool drawn = glyph.find('X') != std::string::npos;
    EXPECT_EQ(drawn, code >= 33 && code <= 90) << "code " << code;
    if (drawn) shapes.insert(glyph);
  }
  // Codes 33 to 90 are 58 glyphs; the set drops duplicates, so a smaller size means a repeated
  // shape.
  EXPECT_EQ(shapes.size(), 58u) << "two codes share one shape";
}

}  // namespace
}  // namespace halcyone
