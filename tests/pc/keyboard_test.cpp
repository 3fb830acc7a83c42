// GCC 12 at -O3 loses track of the sizes in the standard library's inlined code for comparing
// vectors as map keys and warns of accesses that cannot happen; only this file is spared the
// warning.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif
#include "pc/keyboard.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace halcyone::pc {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes(std::span<const std::uint8_t> s) { return {s.begin(), s.end()}; }

TEST(KeyboardTable, SetOneCodesByKeyName) {
  struct Case {
    std::string_view code;
    Bytes make, brk;
  };
  const Case cases[] = {
      {"Escape", {0x01}, {0x81}},
      {"Space", {0x39}, {0xB9}},
      {"KeyL", {0x26}, {0xA6}},
      {"Digit1", {0x02}, {0x82}},
      {"Digit0", {0x0B}, {0x8B}},
      {"Enter", {0x1C}, {0x9C}},
      {"Numpad1", {0x4F}, {0xCF}},
      {"NumpadEnter", {0xE0, 0x1C}, {0xE0, 0x9C}},
      {"ArrowUp", {0xE0, 0x48}, {0xE0, 0xC8}},
      {"IntlBackslash", {0x56}, {0xD6}},
      {"F12", {0x58}, {0xD8}},
      {"PrintScreen", {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
      {"Pause", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
      {"MediaTrackNext", {}, {}},
      {"keyl", {}, {}},  // names are exact, as browsers give them
      {"", {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bytes(set1_make(c.code)), c.make) << c.code;
    EXPECT_EQ(bytes(set1_break(c.code)), c.brk) << c.code;
  }
}

// The 104 keys of a standard board plus the ISO key: each name once, each sending its own bytes.
TEST(KeyboardTable, EveryKeyIsDistinct) {
  std::set<std::string_view> names;
  std::map<Bytes, std::string_view> sent;
  for (const std::string_view name : key_code_names()) {
    EXPECT_TRUE(names.insert(name).second) << name;
    const auto [it, fresh] = sent.emplace(bytes(set1_make(name)), name);
    EXPECT_TRUE(fresh) << name << " sends what " << it->second << " sends";
  }
  EXPECT_EQ(names.size(), 105u);
}

TEST(KeyboardTable, BiosKeyForACharacter) {
  struct Case {
    std::uint8_t byte, ascii, scan;
  };
  const Case cases[] = {
      {'1', '1', 0x02}, {'0', '0', 0x0B}, {'4', '4', 0x05}, {'q', 'q', 0x10}, {'Q', 'Q', 0x10},
      {'!', '!', 0x02}, {'*', '*', 0x09}, {' ', ' ', 0x39}, {'\r', '\r', 0x1C},
      {'\n', '\n', 0x1C}, {0x1B, 0x1B, 0x01}, {0x03, 0x03, 0x2E}, {'\b', '\b', 0x0E},
      {'/', '/', 0x35}, {'~', '~', 0x29}, {0xFF, 0xFF, 0x00}, {0x00, 0x00, 0x00},
  };
  for (const Case& c : cases) {
    const KeyPress k = key_for_char(c.byte);
    EXPECT_EQ(k.ascii, c.ascii) << int(c.byte);
    EXPECT_EQ(k.scan, c.scan) << int(c.byte);
  }
}

}  // namespace
}  // namespace halcyone::pc
