#pragma once
// SDL's keys as the PC's keyboard sees them: each SDL scancode by its KeyboardEvent.code name,
// and through the shared table the set-1 codes it sends.
#include <SDL_scancode.h>

#include <cstdint>
#include <span>
#include <string_view>

namespace halcyone::sdl {

// The KeyboardEvent.code name of an SDL key ("KeyL", "NumpadEnter"); empty for keys a standard
// keyboard does not have.
std::string_view key_code_name(SDL_Scancode key);

// pc::set1_make and pc::set1_break for the key of that name.
std::span<const std::uint8_t> set1_make(SDL_Scancode key);
std::span<const std::uint8_t> set1_break(SDL_Scancode key);

}  // namespace halcyone::sdl
