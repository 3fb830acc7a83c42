#pragma once
// The keyboard of a US PC, shared by every host: the set-1 scan codes a key sends to the
// controller, and the BIOS key (character and scan code) that types a character. Keys are named
// as browsers name them in KeyboardEvent.code ("KeyL", "Digit1", "Escape", "NumpadEnter", ...), so
// that each host maps its own key codes onto these names once.
#include <cstdint>
#include <span>
#include <string_view>

#include "pc/host.hpp"

namespace halcyone::pc {

// The bytes a standard keyboard sends for the key of this name: its make code on press, the make
// code + 80h on release, with the E0 prefix for the grey keys; Pause sends its six bytes on press
// and nothing on release. Empty for names a standard keyboard does not have.
std::span<const std::uint8_t> set1_make(std::string_view code);
std::span<const std::uint8_t> set1_break(std::string_view code);

// Every name the table knows, in the table's order.
std::span<const std::string_view> key_code_names();

// The BIOS key that types this byte on a US keyboard, shifted or not. Control bytes are the Ctrl
// combinations (a line feed, as a pipe sends Enter, is Ctrl+Enter); bytes without a key get scan
// code 0.
KeyPress key_for_char(std::uint8_t byte);

}  // namespace halcyone::pc
