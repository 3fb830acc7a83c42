/*
 * Holds the credits text and the closing line to fixed figures. split_lines cuts the credits at
 * their terminators, and the first test checks the raw ending before it counts the lines and tests
 * their bytes and widths. The expected counts are exact, so an edit to the text needs new numbers
 * here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "closing/credits_text.hpp"

namespace halcyone {
namespace {

std::vector<std::vector<std::uint8_t>> split_lines() {
  std::vector<std::vector<std::uint8_t>> lines(1);
  for (std::size_t i = 0; i + 1 < kCreditsText.size(); ++i) {
    if (kCreditsText[i] == kCreditsLineEnd) {
      lines.emplace_back();
    } else {
      lines.back().push_back(kCreditsText[i]);
    }
  }
  lines.pop_back();  // nothing follows the last terminator but the end byte
  return lines;
}

TEST(CreditsText, HasTheFiguresOfItsForm) {
  EXPECT_EQ(kCreditsText.size(), 7'469u);
  EXPECT_EQ(kCreditsText.back(), kCreditsTextEnd);
  EXPECT_EQ(kCreditsText[kCreditsText.size() - 2], kCreditsLineEnd);

  const auto lines = split_lines();
  EXPECT_EQ(lines.size(), 1'385u);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.empty(); }),
            1'082);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const auto& l) { return !l.empty() && l[0] == kCreditsFlushLeft; }),
            37);
  std::size_t longest = 0;
  for (const auto& line : lines) {
    longest = std::max(longest, line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
      const std::uint8_t c = line[i];
      if (c == kCreditsFlushLeft) {
        EXPECT_EQ(i, 0u) << "the flush-left byte only opens a line";
      } else {
        EXPECT_TRUE(c >= 32 && c <= 90) << "code " << int{c};
      }
    }
    // A flush-left line is placed from x = 40 as if 30 wide; more would run off the row.
    if (!line.empty() && line[0] == kCreditsFlushLeft) {
      EXPECT_LE(line.size() - 1, 30u);
    }
  }
  // The flush-left byte is counted too, but such lines reach at most 31 bytes, so 36 is the bound
  // for the others.
  EXPECT_LE(longest, 36u);
}

TEST(CreditsText, ClosingLineIs65CharactersBeforeItsDollar) {
  // find gives the first dollar, so index 65 with a size of 66 makes it both the only one and the
  // last character.
  ASSERT_EQ(kClosingLine.find('$'), 65u);
  EXPECT_EQ(kClosingLine.size(), 66u);
  EXPECT_EQ(kClosingLine.find_first_of("\r\n"), std::string_view::npos);
}

}  // namespace
}  // namespace halcyone
