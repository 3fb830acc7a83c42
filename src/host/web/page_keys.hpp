#pragma once
// The page's keys as the PC sees them, named as the browser names them: KeyboardEvent.code for
// the key's place on the keyboard, KeyboardEvent.key for what it types.
#include <cstdint>
#include <optional>
#include <string_view>

#include "pc/host.hpp"

namespace halcyone::web {

// The set-1 make code of a key of the standard keyboard (pc/keyboard.hpp, whose set1_make and
// set1_break give the bytes the controller receives); `extended` for the grey keys that send E0
// first.
struct Set1Key {
  std::uint8_t make = 0;
  bool extended = false;
};
std::optional<Set1Key> set1_key(std::string_view code);

// What the BIOS key wait returns for a press: the character typed (printable ASCII, Enter, Esc,
// Backspace, Tab; E0h for the grey keys, 0 for function keys) and the key's scan code. Nothing
// for keys the BIOS does not report on their own (Shift, Ctrl, Alt, locks) or does not know.
std::optional<pc::KeyPress> bios_key(std::string_view code, std::string_view key);

}  // namespace halcyone::web
