/*
 * Checks the two lookups that turn a browser key event into PC keyboard data. set1_key needs just
 * the code name and gives a make code with its extended flag; bios_key also takes the key's value,
 * since that decides the character. Both are tried with names that must give no key.
 */
#include "host/web/page_keys.hpp"

#include <gtest/gtest.h>

namespace halcyone::web {
namespace {

// The bytes themselves come from the shared keyboard table (tests/pc/keyboard_test.cpp).
TEST(PageKeys, KeysByTheirCodeNamesHaveTheirSet1MakeCodes) {
  // The flag tells apart keys that share a make code: Enter and NumpadEnter are both 0x1C.
  struct Case {
    const char* code;
    std::uint8_t make;
    bool extended;
  } cases[] = {
      {"Escape", 0x01, false},     {"Space", 0x39, false},       {"KeyL", 0x26, false},
      {"Digit1", 0x02, false},     {"Numpad1", 0x4F, false},     {"Enter", 0x1C, false},
      {"NumpadEnter", 0x1C, true}, {"ArrowUp", 0x48, true},      {"ControlRight", 0x1D, true},
      {"F12", 0x58, false},        {"PrintScreen", 0x37, true},
  };
  for (const Case& c : cases) {
    const auto key = set1_key(c.code);
    ASSERT_TRUE(key) << c.code;
    EXPECT_EQ(key->make, c.make) << c.code;
    EXPECT_EQ(key->extended, c.extended) << c.code;
  }
  EXPECT_FALSE(set1_key("MediaPlayPause"));
  EXPECT_FALSE(set1_key(""));
}

TEST(PageKeys, TheBiosKeyWaitGetsTheCharacterAndTheScanCode) {
  struct Case {
    const char* code;
    const char* key;
    // Empty means no key at all, which differs from a key with character 0: F1 types nothing but
    // still delivers scan code 0x3B.
    std::optional<std::pair<int, int>> want;  // character, scan code
  } cases[] = {
      {"Digit1", "1", {{'1', 0x02}}},
      {"Numpad4", "4", {{'4', 0x4B}}},       // the keypad's digits type digits too
      {"Numpad4", "ArrowLeft", {{0, 0x4B}}}, // without Num Lock it is a cursor key
      {"KeyL", "L", {{'L', 0x26}}},
      {"Space", " ", {{' ', 0x39}}},
      {"Enter", "Enter", {{'\r', 0x1C}}},
      {"Escape", "Escape", {{0x1B, 0x01}}},
      {"Backspace", "Backspace", {{'\b', 0x0E}}},
      {"ArrowUp", "ArrowUp", {{0xE0, 0x48}}},
      {"F1", "F1", {{0, 0x3B}}},
      {"KeyE", "\u00E9", {{0, 0x12}}},       // a character outside ASCII types nothing
      {"ShiftLeft", "Shift", std::nullopt},
      {"CapsLock", "CapsLock", std::nullopt},
      {"AltRight", "AltGraph", std::nullopt},
      {"MediaPlayPause", "MediaPlayPause", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = bios_key(c.code, c.key);
    // Both sides must agree on having a key before either is dereferenced, so a mismatch ends the
    // test here.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.code;
    if (!got) continue;
    EXPECT_EQ(got->ascii, c.want->first) << c.code;
    EXPECT_EQ(got->scan, c.want->second) << c.code;
  }
}

}  // namespace
}  // namespace halcyone::web
