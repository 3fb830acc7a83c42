#include "host/web/page_keys.hpp"

#include "pc/keyboard.hpp"

namespace halcyone::web {

namespace {

constexpr std::uint8_t kExtendedPrefix = 0xE0;
constexpr std::uint8_t kGreyKeyCharacter = 0xE0;

bool is_modifier(std::uint8_t make, bool extended) {
  switch (make) {
    case 0x1D: case 0x2A: case 0x36: case 0x38: case 0x3A: case 0x45: case 0x46: return true;
    case 0x5B: case 0x5C: return extended;
    default: return false;
  }
}

}  // namespace

std::optional<Set1Key> set1_key(std::string_view code) {
  // From the keyboard table every host shares: one code, or a grey key's E0 and its code (Print
  // Screen's last pair stands for it). Pause has no make code of its own.
  const auto make = pc::set1_make(code);
  if (make.size() == 1) return Set1Key{make[0], false};
  if (make.size() >= 2 && make[0] == kExtendedPrefix) return Set1Key{make.back(), true};
  return std::nullopt;
}

std::optional<pc::KeyPress> bios_key(std::string_view code, std::string_view key) {
  const auto set1 = set1_key(code);
  if (!set1 || is_modifier(set1->make, set1->extended)) return std::nullopt;
  pc::KeyPress press;
  press.scan = set1->make;
  if (key.size() == 1 && key[0] >= 0x20 && key[0] < 0x7F) {
    press.ascii = static_cast<std::uint8_t>(key[0]);
  } else if (key == "Enter") {
    press.ascii = '\r';
  } else if (key == "Escape") {
    press.ascii = 0x1B;
  } else if (key == "Backspace") {
    press.ascii = '\b';
  } else if (key == "Tab") {
    press.ascii = '\t';
  } else if (set1->extended) {
    press.ascii = kGreyKeyCharacter;
  }
  return press;
}

}  // namespace halcyone::web
