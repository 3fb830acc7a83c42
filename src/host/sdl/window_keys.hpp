#pragma once
// What a key in the window does: most reach the keyboard controller's port as set-1 codes; F11
// and Alt+Enter toggle fullscreen, F12 takes a screenshot, Ctrl+C interrupts as in the terminal.
// The viewer's controls are the host's too (the program reads none of these keys): Pause and F9
// pause, F10 steps, F5/F6 the previous/next effect, F7/F8 10 s back/forward, F1 the list.
#include <SDL_events.h>

#include <array>
#include <cstdint>
#include <span>

namespace halcyone::sdl {

struct KeyAction {
  enum class Kind {
    none, port, fullscreen, screenshot, interrupt,
    pause, step, previous_effect, next_effect, back, forward, help
  } kind = Kind::none;
  std::span<const std::uint8_t> bytes;  // for port: written to port 60h in order
};

class WindowKeys {
 public:
  KeyAction on_key(const SDL_KeyboardEvent& event);

 private:
  // A hotkey's release belongs to the host as its press did.
  std::array<bool, SDL_NUM_SCANCODES> hotkey_held_{};
};

}  // namespace halcyone::sdl
