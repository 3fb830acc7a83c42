#pragma once
// The keyboard as the PC sees it: set-1 scan codes for the keys of the window, and the BIOS's
// character and scan code for the bytes that come from the terminal.
#include <SDL_scancode.h>

#include <cstdint>
#include <span>

#include "pc/host.hpp"

namespace halcyone::sdl {

// The bytes a standard keyboard sends for a key: its make code on press, the make code + 80h on
// release, with the E0 prefix for the grey keys; Pause sends its six bytes on press and nothing
// on release. Empty for keys a standard keyboard does not have.
std::span<const std::uint8_t> set1_make(SDL_Scancode key);
std::span<const std::uint8_t> set1_break(SDL_Scancode key);

// The BIOS key (character and scan code) that types this byte on a US keyboard; control bytes
// are the Ctrl combinations, bytes without a key get scan code 0.
pc::KeyPress key_for_byte(std::uint8_t byte);

}  // namespace halcyone::sdl
