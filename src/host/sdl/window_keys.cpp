/*
 * Sorts each SDL key event into an action of the host or bytes for the keyboard port. A press the
 * host claims marks its scancode in hotkey_held_, and the release looks there, so both halves go
 * to the same side.
 */
#include "host/sdl/window_keys.hpp"

#include <optional>

#include "host/sdl/scan_codes.hpp"

namespace halcyone::sdl {

namespace {

std::optional<KeyAction::Kind> control_of(SDL_Scancode code) {
  switch (code) {
    case SDL_SCANCODE_PAUSE:
    case SDL_SCANCODE_F9: return KeyAction::Kind::pause;
    case SDL_SCANCODE_F10: return KeyAction::Kind::step;
    case SDL_SCANCODE_F5: return KeyAction::Kind::previous_effect;
    case SDL_SCANCODE_F6: return KeyAction::Kind::next_effect;
    case SDL_SCANCODE_F7: return KeyAction::Kind::back;
    case SDL_SCANCODE_F8: return KeyAction::Kind::forward;
    case SDL_SCANCODE_F1: return KeyAction::Kind::help;
    default: return std::nullopt;
  }
}

}  // namespace

KeyAction WindowKeys::on_key(const SDL_KeyboardEvent& event) {
  const SDL_Scancode code = event.keysym.scancode;
  // The scancode indexes hotkey_held_, so one outside the array must stop here.
  if (code < 0 || code >= SDL_NUM_SCANCODES) return {};
  if (event.type == SDL_KEYUP) {
    // The mark decides, not the modifiers: if Alt is let go before Enter after Alt+Enter, Enter's
    // release is still swallowed.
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
    // Marked before the repeat test, so a repeat that yields no action still keeps the release
    // from the port.
    hotkey_held_[code] = true;
    if (event.repeat != 0) return {};
    return {fullscreen ? KeyAction::Kind::fullscreen : KeyAction::Kind::screenshot, {}};
  }
  if (const auto control = control_of(code)) {
    hotkey_held_[code] = true;
    // Held, F10 steps on; the others act once a press.
    if (event.repeat != 0 && *control != KeyAction::Kind::step) return {};
    return {*control, {}};
  }
  return {KeyAction::Kind::port, set1_make(code)};
}

}  // namespace halcyone::sdl
