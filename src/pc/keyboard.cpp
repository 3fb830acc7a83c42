/*
 * Translates between key names, scan-code bytes and characters using constant tables only. One
 * table pairs each key name with the bytes sent on press and release, and set1_make and set1_break
 * search it through codes_of. Two layout strings, indexed by scan code, serve key_for_char, which
 * searches them for a byte and returns the position as the scan code. The spans handed out point
 * into static data, so they stay valid for the whole run, and the functions share no state that
 * would impose an order of calls.
 */
#include "pc/keyboard.hpp"

#include <algorithm>
#include <array>

namespace halcyone::pc {

namespace {

// One key: up to six bytes on press and on release.
struct Codes {
  // Only the first make_len bytes count, and likewise brk_len for brk; a length of 0 means that
  // nothing is sent.
  std::uint8_t make[6]{};
  std::uint8_t make_len = 0;
  std::uint8_t brk[6]{};
  std::uint8_t brk_len = 0;
};

// Release is the same code with the top bit set: KeyA sends 1E, then 9E.
constexpr Codes plain(std::uint8_t code) {
  Codes c;
  c.make[0] = code;
  c.make_len = 1;
  c.brk[0] = static_cast<std::uint8_t>(code | 0x80);
  c.brk_len = 1;
  return c;
}

// The prefix is repeated on release, and only the byte after it gets the top bit: ArrowUp sends E0
// 48, then E0 C8.
constexpr Codes grey(std::uint8_t code) {
  Codes c;
  c.make[0] = 0xE0;
  c.make[1] = code;
  c.make_len = 2;
  c.brk[0] = 0xE0;
  c.brk[1] = static_cast<std::uint8_t>(code | 0x80);
  c.brk_len = 2;
  return c;
}

// Release undoes the two prefixed codes in reverse order: B7 (37 + 80h) comes before AA (2A +
// 80h).
constexpr Codes kPrintScreen{{0xE0, 0x2A, 0xE0, 0x37}, 4, {0xE0, 0xB7, 0xE0, 0xAA}, 4};
// The last three bytes already release the first three (9D = 1D + 80h, C5 = 45 + 80h), hence the
// empty break sequence.
constexpr Codes kPause{{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, 6, {}, 0};

struct Entry {
  std::string_view code;
  Codes codes;
};

// The first match wins in codes_of, so a second entry with the same name would never be reached.
constexpr Entry kKeys[] = {
    {"Escape", plain(0x01)}, {"Digit1", plain(0x02)}, {"Digit2", plain(0x03)},
    {"Digit3", plain(0x04)}, {"Digit4", plain(0x05)}, {"Digit5", plain(0x06)},
    {"Digit6", plain(0x07)}, {"Digit7", plain(0x08)}, {"Digit8", plain(0x09)},
    {"Digit9", plain(0x0A)}, {"Digit0", plain(0x0B)}, {"Minus", plain(0x0C)},
    {"Equal", plain(0x0D)}, {"Backspace", plain(0x0E)}, {"Tab", plain(0x0F)},
    {"KeyQ", plain(0x10)}, {"KeyW", plain(0x11)}, {"KeyE", plain(0x12)}, {"KeyR", plain(0x13)},
    {"KeyT", plain(0x14)}, {"KeyY", plain(0x15)}, {"KeyU", plain(0x16)}, {"KeyI", plain(0x17)},
    {"KeyO", plain(0x18)}, {"KeyP", plain(0x19)}, {"BracketLeft", plain(0x1A)},
    {"BracketRight", plain(0x1B)}, {"Enter", plain(0x1C)}, {"ControlLeft", plain(0x1D)},
    {"KeyA", plain(0x1E)}, {"KeyS", plain(0x1F)}, {"KeyD", plain(0x20)}, {"KeyF", plain(0x21)},
    {"KeyG", plain(0x22)}, {"KeyH", plain(0x23)}, {"KeyJ", plain(0x24)}, {"KeyK", plain(0x25)},
    {"KeyL", plain(0x26)}, {"Semicolon", plain(0x27)}, {"Quote", plain(0x28)},
    {"Backquote", plain(0x29)}, {"ShiftLeft", plain(0x2A)}, {"Backslash", plain(0x2B)},
    {"KeyZ", plain(0x2C)}, {"KeyX", plain(0x2D)}, {"KeyC", plain(0x2E)}, {"KeyV", plain(0x2F)},
    {"KeyB", plain(0x30)}, {"KeyN", plain(0x31)}, {"KeyM", plain(0x32)}, {"Comma", plain(0x33)},
    {"Period", plain(0x34)}, {"Slash", plain(0x35)}, {"ShiftRight", plain(0x36)},
    {"NumpadMultiply", plain(0x37)}, {"AltLeft", plain(0x38)}, {"Space", plain(0x39)},
    {"CapsLock", plain(0x3A)}, {"F1", plain(0x3B)}, {"F2", plain(0x3C)}, {"F3", plain(0x3D)},
    {"F4", plain(0x3E)}, {"F5", plain(0x3F)}, {"F6", plain(0x40)}, {"F7", plain(0x41)},
    {"F8", plain(0x42)}, {"F9", plain(0x43)}, {"F10", plain(0x44)}, {"NumLock", plain(0x45)},
    {"ScrollLock", plain(0x46)}, {"Numpad7", plain(0x47)}, {"Numpad8", plain(0x48)},
    {"Numpad9", plain(0x49)}, {"NumpadSubtract", plain(0x4A)}, {"Numpad4", plain(0x4B)},
    {"Numpad5", plain(0x4C)}, {"Numpad6", plain(0x4D)}, {"NumpadAdd", plain(0x4E)},
    {"Numpad1", plain(0x4F)}, {"Numpad2", plain(0x50)}, {"Numpad3", plain(0x51)},
    {"Numpad0", plain(0x52)}, {"NumpadDecimal", plain(0x53)}, {"IntlBackslash", plain(0x56)},
    {"F11", plain(0x57)}, {"F12", plain(0x58)}, {"NumpadEnter", grey(0x1C)},
    {"ControlRight", grey(0x1D)}, {"NumpadDivide", grey(0x35)}, {"AltRight", grey(0x38)},
    {"Home", grey(0x47)}, {"ArrowUp", grey(0x48)}, {"PageUp", grey(0x49)},
    {"ArrowLeft", grey(0x4B)}, {"ArrowRight", grey(0x4D)}, {"End", grey(0x4F)},
    {"ArrowDown", grey(0x50)}, {"PageDown", grey(0x51)}, {"Insert", grey(0x52)},
    {"Delete", grey(0x53)}, {"MetaLeft", grey(0x5B)}, {"MetaRight", grey(0x5C)},
    {"ContextMenu", grey(0x5D)}, {"PrintScreen", kPrintScreen}, {"Pause", kPause},
};

// Built from kKeys at compile time, so the list of names cannot drift from the table.
constexpr auto kNames = [] {
  std::array<std::string_view, std::size(kKeys)> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = kKeys[i].code;
  return names;
}();

// An unknown name gives kNone, whose lengths are 0. It is static because the callers build spans
// on the returned reference.
const Codes& codes_of(std::string_view code) {
  static constexpr Codes kNone{};
  const auto it = std::find_if(std::begin(kKeys), std::end(kKeys),
                               [code](const Entry& e) { return e.code == code; });
  return it != std::end(kKeys) ? it->codes : kNone;
}

// The US layout by scan code, unshifted and shifted; '\0' where a code types nothing.
constexpr std::string_view kUnshifted{
    "\0\x1b" "1234567890-=\b\tqwertyuiop[]\r\0asdfghjkl;'`\0\\zxcvbnm,./\0*\0 ", 58};
// The length is given because both strings contain NULs, at which a plain conversion would stop.
// Both must stay 58 long, codes 00h to 39h (Space), since one index reads them both. The literals
// are split after \x1b because a hex escape would swallow the digits that follow it in the
// unshifted string.
constexpr std::string_view kShifted{
    "\0\x1b" "!@#$%^&*()_+\b\tQWERTYUIOP{}\r\0ASDFGHJKL:\"~\0|ZXCVBNM<>?\0*\0 ", 58};

}  // namespace

std::span<const std::uint8_t> set1_make(std::string_view code) {
  const Codes& c = codes_of(code);
  return {c.make, c.make_len};
}

std::span<const std::uint8_t> set1_break(std::string_view code) {
  const Codes& c = codes_of(code);
  return {c.brk, c.brk_len};
}

std::span<const std::string_view> key_code_names() { return kNames; }

KeyPress key_for_char(std::uint8_t byte) {
  KeyPress key{byte, 0};
  // NUL marks the codes that type nothing, so a search for it would wrongly stop at 1Dh.
  if (byte == 0) return key;
  // The lowest scan code wins when two keys type the same character: '*' gives 09h (shifted 8),
  // not 37h (the keypad).
  for (std::size_t scan = 1; scan < kUnshifted.size(); ++scan) {
    if (static_cast<std::uint8_t>(kUnshifted[scan]) == byte ||
        static_cast<std::uint8_t>(kShifted[scan]) == byte) {
      key.scan = static_cast<std::uint8_t>(scan);
      return key;
    }
  }
  // A line feed is what a pipe sends for Enter (Ctrl+Enter on the BIOS); then Ctrl+A .. Ctrl+Z
  // (Ctrl+H, I and M were found above as Backspace, Tab and Enter).
  if (byte == 0x0A) {
    key.scan = 0x1C;
  } else if (byte >= 0x01 && byte <= 0x1A) {
    // Recurses once at most, as the layout holds every lower-case letter. Byte 03h looks up 'c'
    // and gets scan 2Eh, while the key keeps 03h as its character.
    key.scan = key_for_char(static_cast<std::uint8_t>('a' + byte - 1)).scan;
  }
  return key;
}

}  // namespace halcyone::pc
