/*
 * Writes DOS console bytes to a TextConsole and compares the screen and the cursor afterwards. The
 * screen is read back as one text, which lines() splits into rows without their trailing blanks,
 * so the expected rows need no padding.
 */
#include "host/web/text_console.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halcyone::web {
namespace {

std::vector<std::string> lines(const TextConsole& console) {
  std::vector<std::string> out;
  const std::string text = console.text();
  std::size_t start = 0;
  for (;;) {
    const auto end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole row is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    out.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

TEST(TextConsole, MovesTheCursorAsTheDosConsoleDoes) {
  struct Case {
    std::string bytes;
    std::string line0, line1;
    // In the tab case, a stands in column 0, the tab moves to column 8, b is written there and the
    // cursor ends at 9.
    int row, column;
  } cases[] = {
      {"\r\nFound:\r\n", "", "Found:", 2, 0},
      {"ab\rX", "Xb", "", 0, 1},
      {"ab\nc", "ab", "  c", 1, 3},                 // a bare line feed keeps the column
      {"\bab\b\bY", "Yb", "", 0, 1},                // backspace stops at column 0, erases nothing
      {"a\tb", "a       b", "", 0, 9},
      {"Select: \a", "Select:", "", 0, 8},
      {std::string(80, 'x') + "y", std::string(80, 'x'), "y", 1, 1},  // runs on at column 80
  };
  for (const Case& c : cases) {
    TextConsole console;
    console.write(c.bytes);
    const auto got = lines(console);
    ASSERT_EQ(got.size(), 25u);
    EXPECT_EQ(got[0], c.line0) << c.bytes;
    EXPECT_EQ(got[1], c.line1) << c.bytes;
    EXPECT_EQ(console.cursor_row(), c.row) << c.bytes;
    EXPECT_EQ(console.cursor_column(), c.column) << c.bytes;
  }
}

TEST(TextConsole, ScrollsUpUnderTheLastRowAndClearsWithTheMode) {
  TextConsole console;
  for (int i = 0; i < 30; ++i) console.write("line " + std::to_string(i) + "\r\n");
  auto got = lines(console);
  EXPECT_EQ(got[0], "line 6");
  EXPECT_EQ(got[23], "line 29");
  EXPECT_EQ(got[24], "");
  EXPECT_EQ(console.cursor_row(), 24);
  // The wrap comes with the 80th character, not with the next one written, so the dashes already
  // stand in row 23.
  console.write(std::string(80, '-'));  // a full last row scrolls once more
  got = lines(console);
  EXPECT_EQ(got[0], "line 7");
  EXPECT_EQ(got[23], std::string(80, '-'));
  console.clear();
  EXPECT_EQ(lines(console), std::vector<std::string>(25, ""));
  EXPECT_EQ(console.cursor_row(), 0);
}

TEST(TextConsole, ShowsTheUpperHalfAsCodePage437) {
  TextConsole console;
  console.write("\xC9\xCD\xBB \x82\xE1 \xDB");
  EXPECT_EQ(lines(console)[0], "\u2554\u2550\u2557 \u00E9\u00DF \u2588");
}

}  // namespace
}  // namespace halcyone::web
