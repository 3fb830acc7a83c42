#include "host/sdl/window_keys.hpp"

#include "host/sdl/scan_codes.hpp"

namespace halcyone::sdl {

KeyAction WindowKeys::on_key(const SDL_KeyboardEvent& event) {
  const SDL_Scancode code = event.keysym.scancode;
  if (code < 0 || code >= SDL_NUM_SCANCODES) return {};
  if (event.type == SDL_KEYUP) {
    if (hotkey_held_[code]) {
      hotkey_held_[code] = false;
      return {};
    }
    return {KeyAction::Kind::port, set1_break(code)};
  }
  if (event.type != SDL_KEYDOWN) return {};
  const bool alt = (event.keysym.mod & KMOD_ALT) != 0;
  const bool ctrl = (event.keysym.mod & KMOD_CTRL) != 0;
  if (ctrl && event.keysym.sym == SDLK_c) return {KeyAction::Kind::interrupt, {}};
  const bool fullscreen = code == SDL_SCANCODE_F11 ||
                          (alt && (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER));
  if (fullscreen || code == SDL_SCANCODE_F12) {
    hotkey_held_[code] = true;
    if (event.repeat != 0) return {};
    return {fullscreen ? KeyAction::Kind::fullscreen : KeyAction::Kind::screenshot, {}};
  }
  return {KeyAction::Kind::port, set1_make(code)};
}

}  // namespace halcyone::sdl
