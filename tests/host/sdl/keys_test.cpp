// GCC 12 at -O3 loses track of the sizes in the standard library's inlined code for comparing
// vectors as map keys and warns of accesses that cannot happen; only this file is spared the
// warning.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "host/sdl/scan_codes.hpp"
#include "host/sdl/window_keys.hpp"

namespace halcyone::sdl {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the codes into a vector, because a span has no comparison of its own and the map below
// needs keys that own their bytes.
Bytes bytes(std::span<const std::uint8_t> s) { return {s.begin(), s.end()}; }

TEST(Set1, MakeAndBreakCodes) {
  struct Case {
    SDL_Scancode key;
    Bytes make, brk;
  };
  // A plain key's break code is its make code with the top bit set: 0x01 gives 0x81, and after an
  // 0xE0 prefix 0x48 gives 0xC8. Print Screen sends two prefixed codes and releases them in
  // reverse order. Pause puts its release codes into the make sequence, so its break is empty. The
  // last two rows have no codes; SDL_NUM_SCANCODES lies one past the last scan code, so the lookup
  // has to handle an index outside its table.
  const Case cases[] = {
      {SDL_SCANCODE_ESCAPE, {0x01}, {0x81}},
      {SDL_SCANCODE_SPACE, {0x39}, {0xB9}},
      {SDL_SCANCODE_L, {0x26}, {0xA6}},
      {SDL_SCANCODE_A, {0x1E}, {0x9E}},
      {SDL_SCANCODE_0, {0x0B}, {0x8B}},
      {SDL_SCANCODE_RETURN, {0x1C}, {0x9C}},
      {SDL_SCANCODE_F10, {0x44}, {0xC4}},
      {SDL_SCANCODE_F11, {0x57}, {0xD7}},
      {SDL_SCANCODE_F12, {0x58}, {0xD8}},
      {SDL_SCANCODE_KP_1, {0x4F}, {0xCF}},
      {SDL_SCANCODE_NONUSBACKSLASH, {0x56}, {0xD6}},
      {SDL_SCANCODE_UP, {0xE0, 0x48}, {0xE0, 0xC8}},
      {SDL_SCANCODE_KP_ENTER, {0xE0, 0x1C}, {0xE0, 0x9C}},
      {SDL_SCANCODE_RALT, {0xE0, 0x38}, {0xE0, 0xB8}},
      {SDL_SCANCODE_RGUI, {0xE0, 0x5C}, {0xE0, 0xDC}},
      {SDL_SCANCODE_PRINTSCREEN, {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
      {SDL_SCANCODE_PAUSE, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
      {SDL_SCANCODE_AUDIONEXT, {}, {}},
      {SDL_NUM_SCANCODES, {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bytes(set1_make(c.key)), c.make) << c.key;
    EXPECT_EQ(bytes(set1_break(c.key)), c.brk) << c.key;
  }
}

// Every key of a standard 104-key keyboard sends something, and no two send the same.
TEST(Set1, StandardKeyboardIsCompleteAndDistinct) {
  std::vector<SDL_Scancode> keys;
  // This relies on the order of SDL's scan codes: A to the keypad's period is an unbroken run of
  // 96, and the eight modifiers are a second run. With the application key that makes 105, and
  // leaving out NONUSHASH below gives the 104 expected at the end.
  for (int k = SDL_SCANCODE_A; k <= SDL_SCANCODE_KP_PERIOD; ++k) keys.push_back(SDL_Scancode(k));
  for (int k = SDL_SCANCODE_LCTRL; k <= SDL_SCANCODE_RGUI; ++k) keys.push_back(SDL_Scancode(k));
  keys.push_back(SDL_SCANCODE_APPLICATION);
  std::map<Bytes, SDL_Scancode> seen;
  for (const SDL_Scancode k : keys) {
    if (k == SDL_SCANCODE_NONUSHASH) continue;  // the ISO board's name for the backslash key
    const Bytes make = bytes(set1_make(k));
    // An empty sequence ends the test here; let through, it would enter the map as if it were a
    // code of its own.
    ASSERT_FALSE(make.empty()) << SDL_GetScancodeName(k);
    // emplace keeps the first key stored under a sequence, so on a clash the iterator still names
    // the earlier key for the message.
    const auto [it, fresh] = seen.emplace(make, k);
    EXPECT_TRUE(fresh) << SDL_GetScancodeName(k) << " sends what " << SDL_GetScancodeName(it->second)
                       << " sends";
  }
  EXPECT_EQ(seen.size(), 104u);
}

// Builds the event by hand, so the modifiers are just what the caller passes: pressing Alt in one
// step does not set KMOD_LALT in the next.
SDL_KeyboardEvent key_event(Uint32 type, SDL_Scancode code, Uint16 mod = KMOD_NONE,
                            Uint8 repeat = 0) {
  // Zeroed first, so the fields not set below hold no stray values.
  SDL_KeyboardEvent e{};
  e.type = type;
  e.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.repeat = repeat;
  e.keysym.scancode = code;
  // The US layout's keys, as SDL reports them once its video runs.
  e.keysym.sym = code == SDL_SCANCODE_C ? SDLK_c : SDL_SCANCODE_TO_KEYCODE(code);
  e.keysym.mod = mod;
  return e;
}

TEST(WindowKeys, PortCodesAndHotkeys) {
  using Kind = KeyAction::Kind;
  // One event and what it must give: the action, and the bytes for the keyboard port, which are
  // empty for an action that is not a port key.
  struct Step {
    Uint32 type;
    SDL_Scancode code;
    Uint16 mod;
    Uint8 repeat;
    Kind kind;
    Bytes port;
  };
  // One keyboard, in order: the hotkeys' releases are swallowed with their presses.
  const Step steps[] = {
      {SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, KMOD_NONE, 0, Kind::port, {0x01}},
      {SDL_KEYUP, SDL_SCANCODE_ESCAPE, KMOD_NONE, 0, Kind::port, {0x81}},
      {SDL_KEYDOWN, SDL_SCANCODE_SPACE, KMOD_NONE, 0, Kind::port, {0x39}},
      {SDL_KEYDOWN, SDL_SCANCODE_SPACE, KMOD_NONE, 1, Kind::port, {0x39}},  // held: typematic
      {SDL_KEYUP, SDL_SCANCODE_SPACE, KMOD_NONE, 0, Kind::port, {0xB9}},
      {SDL_KEYDOWN, SDL_SCANCODE_F12, KMOD_NONE, 0, Kind::screenshot, {}},
      {SDL_KEYDOWN, SDL_SCANCODE_F12, KMOD_NONE, 1, Kind::none, {}},
      {SDL_KEYUP, SDL_SCANCODE_F12, KMOD_NONE, 0, Kind::none, {}},
      {SDL_KEYDOWN, SDL_SCANCODE_F11, KMOD_NONE, 0, Kind::fullscreen, {}},
      {SDL_KEYUP, SDL_SCANCODE_F11, KMOD_NONE, 0, Kind::none, {}},
      {SDL_KEYDOWN, SDL_SCANCODE_LALT, KMOD_LALT, 0, Kind::port, {0x38}},
      {SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_LALT, 0, Kind::fullscreen, {}},
      {SDL_KEYUP, SDL_SCANCODE_LALT, KMOD_NONE, 0, Kind::port, {0xB8}},
      {SDL_KEYUP, SDL_SCANCODE_RETURN, KMOD_NONE, 0, Kind::none, {}},
      {SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_NONE, 0, Kind::port, {0x1C}},
      {SDL_KEYUP, SDL_SCANCODE_RETURN, KMOD_NONE, 0, Kind::port, {0x9C}},
      {SDL_KEYDOWN, SDL_SCANCODE_C, KMOD_LCTRL, 0, Kind::interrupt, {}},
      {SDL_KEYDOWN, SDL_SCANCODE_C, KMOD_NONE, 0, Kind::port, {0x2E}},
      {SDL_KEYDOWN, SDL_SCANCODE_L, KMOD_NONE, 0, Kind::port, {0x26}},
      {SDL_KEYUP, SDL_SCANCODE_L, KMOD_NONE, 0, Kind::port, {0xA6}},
      // The viewer's controls never reach the port; held, only F10 acts again.
      {SDL_KEYDOWN, SDL_SCANCODE_PAUSE, KMOD_NONE, 0, Kind::pause, {}},
      {SDL_KEYUP, SDL_SCANCODE_PAUSE, KMOD_NONE, 0, Kind::none, {}},
      {SDL_KEYDOWN, SDL_SCANCODE_F9, KMOD_NONE, 0, Kind::pause, {}},
      {SDL_KEYDOWN, SDL_SCANCODE_F9, KMOD_NONE, 1, Kind::none, {}},
      {SDL_KEYUP, SDL_SCANCODE_F9, KMOD_NONE, 0, Kind::none, {}},
      {SDL_KEYDOWN, SDL_SCANCODE_F10, KMOD_NONE, 0, Kind::step, {}},
      {SDL_KEYDOWN, SDL_SCANCODE_F10, KMOD_NONE, 1, Kind::step, {}},
      {SDL_KEYUP, SDL_SCANCODE_F10, KMOD_NONE, 0, Kind::none, {}},
      {SDL_KEYDOWN, SDL_SCANCODE_F5, KMOD_NONE, 0, Kind::previous_effect, {}},
      {SDL_KEYDOWN, SDL_SCANCODE_F6, KMOD_NONE, 0, Kind::next_effect, {}},
      {SDL_KEYDOWN, SDL_SCANCODE_F7, KMOD_NONE, 0, Kind::back, {}},
      {SDL_KEYDOWN, SDL_SCANCODE_F8, KMOD_NONE, 0, Kind::forward, {}},
      {SDL_KEYDOWN, SDL_SCANCODE_F8, KMOD_NONE, 1, Kind::none, {}},
      {SDL_KEYUP, SDL_SCANCODE_F8, KMOD_NONE, 0, Kind::none, {}},
      {SDL_KEYDOWN, SDL_SCANCODE_F1, KMOD_NONE, 0, Kind::help, {}},
      {SDL_KEYUP, SDL_SCANCODE_F1, KMOD_NONE, 0, Kind::none, {}},
  };
  // One object takes the whole table, because it has to remember which presses were hotkeys. In
  // the Alt+Enter rows Alt is released first, so Enter's release arrives with no modifier and must
  // still be swallowed; the next plain Enter sends 0x1C and 0x9C again. Moving or removing a row
  // can therefore change what later rows should expect.
  WindowKeys keys;
  int n = 0;
  for (const Step& s : steps) {
    const KeyAction a = keys.on_key(key_event(s.type, s.code, s.mod, s.repeat));
    // A mismatch does not stop the loop, so one wrong step may be followed by others that it
    // caused; look at the lowest step number first. Steps count from 0.
    EXPECT_EQ(a.kind, s.kind) << "step " << n;
    // Compared for hotkeys too, so a hotkey that also leaked its scan code to the port would fail
    // here.
    EXPECT_EQ(bytes(a.bytes), s.port) << "step " << n;
    ++n;
  }
}

}  // namespace
}  // namespace halcyone::sdl
