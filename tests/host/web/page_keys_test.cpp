#include "host/web/page_keys.hpp"

#include <gtest/gtest.h>

namespace halcyone::web {
namespace {

TEST(PageKeys, TheKeyboardControllerGetsSet1MakeAndBreakCodes) {
  struct Case {
    const char* code;
    std::vector<std::uint8_t> press, release;
  } cases[] = {
      {"Escape", {0x01}, {0x81}},         {"Space", {0x39}, {0xB9}},
      {"KeyL", {0x26}, {0xA6}},           {"Digit1", {0x02}, {0x82}},
      {"Digit0", {0x0B}, {0x8B}},         {"Numpad1", {0x4F}, {0xCF}},
      {"Enter", {0x1C}, {0x9C}},          {"NumpadEnter", {0xE0, 0x1C}, {0xE0, 0x9C}},
      {"ArrowUp", {0xE0, 0x48}, {0xE0, 0xC8}}, {"ControlRight", {0xE0, 0x1D}, {0xE0, 0x9D}},
      {"F12", {0x58}, {0xD8}},            {"KeyZ", {0x2C}, {0xAC}},
  };
  for (const Case& c : cases) {
    const auto key = set1_key(c.code);
    ASSERT_TRUE(key) << c.code;
    EXPECT_EQ(set1_bytes(*key, true), c.press) << c.code;
    EXPECT_EQ(set1_bytes(*key, false), c.release) << c.code;
  }
  EXPECT_FALSE(set1_key("MediaPlayPause"));
  EXPECT_FALSE(set1_key(""));
}

TEST(PageKeys, TheBiosKeyWaitGetsTheCharacterAndTheScanCode) {
  struct Case {
    const char* code;
    const char* key;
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
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.code;
    if (!got) continue;
    EXPECT_EQ(got->ascii, c.want->first) << c.code;
    EXPECT_EQ(got->scan, c.want->second) << c.code;
  }
}

}  // namespace
}  // namespace halcyone::web
